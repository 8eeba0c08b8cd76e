// The domain file on disk: reading it with its identity, and replacing it
// atomically under the lock every process takes, always by its name in the
// folder a walk opened (PreferencesWalk.h). All file system calls go through
// the table of CFPreferencesFileOps.h.
#ifndef LOGINNOTICE_PREFERENCESFILE_H
#define LOGINNOTICE_PREFERENCESFILE_H

#include "PlistCodec.h"
#include "PreferencesOwner.h"
#include "PreferencesWalk.h"

#include <sys/stat.h>

#include <string>

namespace prefs {

// What tells one version of a file from another: a replaced file has a new
// inode, a file changed in place a new size or time.
struct FileIdentity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    struct timespec mtime {};
    struct timespec ctime {};
    mode_t mode = 0;
    Owner owner{};

    static FileIdentity Of(const struct stat &st);
    bool SameVersion(const FileIdentity &o) const;
};

enum class FileState { kAbsent, kParsed, kUnreadable };

// Why a file is kUnreadable.
enum class ReadFailure { kNone, kSymbolicLink, kFolder, kOtherType, kSystemError, kContents, kRefused };

struct FileContents {
    FileState state = FileState::kAbsent;
    CFDictionaryRef root = nullptr;  // owned, immutable; set when kParsed
    plistcodec::Format format = plistcodec::Format::kXML;
    FileIdentity identity;           // of the version read
    ReadFailure failure = ReadFailure::kNone;
    int error = 0;                                              // errno, for kSystemError
    plistguard::Problem problem = plistguard::Problem::kNone;  // for kContents
    std::string refusal;  // for kRefused: a link not followed, or a trust rule's reason
};

// The identity of what is called name in the folder at folderFd now,
// without following a symbolic link; false when nothing is there. *error
// receives errno otherwise.
bool StatAt(int folderFd, const std::string &name, FileIdentity &out, int *error);

// Reads and parses the domain file name in the folder at folderFd (path
// names it in messages). Only a regular file within the size cap whose
// bytes form a plist with a dictionary at its root is kParsed; a symbolic
// link, a directory, a FIFO or a device is kUnreadable, never followed or
// waited on. The file read is the one rule is checked on: a file that
// fails it is kRefused and not parsed.
FileContents ReadDomainFile(int folderFd, const std::string &name, const std::string &path, TrustRule rule);

// Why contents could not be read, as a short phrase ("it is damaged",
// "it is a folder, not a file", "Permission denied"), or "" when they were
// read or nothing is there.
std::string DescribeReadFailure(const FileContents &contents);

// Replaces the file name in the folder at folderFd with bytes: a new file
// beside it, written, synced and renamed over it, then the folder synced.
// The new file gets mode and, when it replaces a file, that file's owner
// (keep), else the owner a new file in the folder takes. Only with the
// domain's lock held: temporaries that killed writers left are removed
// first. On failure the old file is as it was, no temporary file is left,
// and errno says why.
bool ReplaceFile(int folderFd, const std::string &name, const std::string &bytes, mode_t mode, const Owner *keep);

}  // namespace prefs

#endif
