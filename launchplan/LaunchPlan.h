// What starting one login item means, decided once so that the dry run and
// the real run make the same decision: the program and its words, its
// folder, and how to start it. A plan holds the files it checked open; it
// can be moved, not copied.
#ifndef LOGINNOTICE_LAUNCHPLAN_LAUNCHPLAN_H
#define LOGINNOTICE_LAUNCHPLAN_LAUNCHPLAN_H

#include "FileDescriptor.h"

#include <string>
#include <vector>

struct LaunchPlan {
    std::vector<std::string> words;  // what runs, argv[0] first, as the dry run shows it
    std::string folder;              // working folder, "" to keep the current one
    std::string terminal;            // the terminal program it runs in (a full path), "" for none
    std::string terminalOption;      // what tells that terminal the words that follow are to run
    // The WM_CLASS names its windows may carry when they name no process:
    // StartupWMClass, else the program's name, and that of the file it
    // leads to (ImageMagick's display is display-im6.q16).
    std::vector<std::string> windowClasses;
    bool desktopEntry = false;       // read and decided through GLib
    int delay = 0;                   // seconds after login it starts (X-GNOME-Autostart-Delay); 0 at once
    // What was checked, held open so that it is what starts: the program
    // that runs first (the terminal, when there is one) and the folder.
    FileDescriptor program;
    bool programIsScript = false;    // runs through its #! line, which reads it by descriptor
    FileDescriptor folderDescriptor;
};

// The words a planned item runs with, argv[0] first: plan.words, after the
// terminal and its option when it runs in one. The real run starts exactly
// these; the dry run shows them as words and terminal.
std::vector<std::string> CommandWords(const LaunchPlan &plan);

// The names a program's windows may carry as their WM_CLASS: the name of
// program (a full path) and of the file it leads to through links.
std::vector<std::string> ProgramNames(const std::string &program);

// The words as one line a person can read and paste into a shell: each
// written by ShellWord.
std::string DescribeWords(const std::vector<std::string> &words);

#endif
