// An autostart entry's file as the window rewrites it: read with its
// comments and translations, written whole beside its final name and
// renamed (or linked) into place, so that a session starting meanwhile reads
// the old entry or the new one, never half of one.
#ifndef LOGINNOTICE_LOGINITEMSWINDOW_ENTRYFILE_H
#define LOGINNOTICE_LOGINITEMSWINDOW_ENTRYFILE_H

#include <memory>
#include <string>

#include <glib.h>

struct KeyFileFreer {
    void operator()(GKeyFile *file) const { g_key_file_free(file); }
};
using EntryKeys = std::unique_ptr<GKeyFile, KeyFileFreer>;

// Reads the entry at path into *keys, keeping its comments and
// translations. False with *error, a sentence in the user's language.
[[nodiscard]] bool LoadEntryKeys(const std::string &path, EntryKeys *keys /* out */, std::string *error);

// Writes data to path through a temporary file in the same folder (hidden,
// and without the .desktop ending, so that no desktop reads it half
// written), mode 0644, its folder made (0700) when missing and synced after.
// replace: renamed over whatever path is; else linked in, which fails on an
// existing file (*exists set) instead of replacing it.
[[nodiscard]] bool WriteEntryFile(const std::string &path, const std::string &data, bool replace,
                                  bool *exists /* out, may be null */, std::string *error);

// keys written over path by WriteEntryFile.
[[nodiscard]] bool SaveEntryKeys(GKeyFile *keys, const std::string &path, std::string *error);

#endif
