// What starting one login item means: the program to run, its words and its
// folder, for each kind of item the launcher knows.
#ifndef LOGINNOTICE_TOOLS_LAUNCHITEM_H
#define LOGINNOTICE_TOOLS_LAUNCHITEM_H

#include <string>
#include <vector>

struct LaunchCommand {
    std::string program;            // run as given; searched in PATH when it has no '/'
    std::vector<std::string> argv;  // argv[0] first
    std::string folder;             // working folder, "" to keep the current one
};

// Resolves the item at path (a full path):
// - a folder is an application bundle: Contents/Info.plist names its
//   executable (CFBundleExecutable), which lives in Contents/MacOS;
// - a file whose name ends in ".desktop" is a freedesktop desktop entry;
// - any other file must be executable, and is run itself with no arguments.
// Returns "" with *command filled, or why the item cannot be started.
std::string ResolveLaunchItem(const std::string &path, LaunchCommand *command /* out */);

// The command as one line a person can read and paste into a shell: each
// word written by ShellWord.
std::string DescribeLaunchCommand(const LaunchCommand &command);

#endif
