// Freedesktop .desktop files, as far as starting one needs: the Exec line
// split into words without a shell, and the working folder.
#ifndef LOGINNOTICE_TOOLS_DESKTOPENTRY_H
#define LOGINNOTICE_TOOLS_DESKTOPENTRY_H

#include <string>
#include <vector>

struct DesktopEntry {
    std::vector<std::string> argv;  // the Exec line's words, field codes dropped
    std::string folder;             // Path=, or "" to keep the current folder
};

// Reads the [Desktop Entry] group of file. Returns "" with *entry filled, or
// why the file cannot be started: not a readable regular file, no
// Type=Application, Hidden=true, no Exec line, an Exec line that breaks
// the quoting rules or names its program by a relative path.
std::string ReadDesktopEntry(const std::string &file, DesktopEntry *entry /* out */);

// Splits an Exec value, its string escapes already undone, into words: words
// are separated by spaces, a double-quoted word keeps its spaces and takes
// \" \` \$ \\ as the character, "%%" is "%" and every other field code is
// dropped (an unquoted word made of field codes only disappears).
// Returns "" or what is wrong (an open quote, an unknown field code).
std::string SplitExecLine(const std::string &exec, std::vector<std::string> *argv /* out */);

// A value of type string with its escapes (\s \n \t \r \\) undone.
std::string UnescapeDesktopValue(const std::string &value);

#endif
