// Starting states of the current user's list file and the two changes the
// reliability tests make to it, with what each change should leave.
#ifndef LOGINNOTICE_TESTS_LISTSTATES_H
#define LOGINNOTICE_TESTS_LISTSTATES_H

#include "PrefsFixture.h"

#include <string>
#include <vector>

struct ListState {
    const char *name;
    bool present;       // a file is at the domain path
    bool readable;      // and the service can read it
    std::string bytes;  // its contents
    std::vector<std::string> paths;  // the list it holds
};

// Absent, empty, corrupt, an XML list and a binary list.
std::vector<ListState> AllListStates();
std::vector<ListState> ReadableListStates();  // absent and the two lists

enum class Change { kAppend, kRemoveFirst };
inline constexpr Change kAllChanges[] = {Change::kAppend, Change::kRemoveFirst};
const char *ChangeName(Change change);

// Makes the change through the store; its result (1 or 0).
int MakeChange(Change change);
// The list a successful change leaves behind.
std::vector<std::string> AfterChange(Change change, std::vector<std::string> paths);

// The current user's list as the store reads it from a fresh service state;
// "?" for an entry whose path cannot be read.
std::vector<std::string> StoredPaths();

class ListStateTest : public PrefsTest {
protected:
    std::string Folder() const { return home_ + "/preferences"; }
    // Empties the preferences folder and puts state's file in place.
    void Prepare(const ListState &state);
    // The file is exactly as Prepare left it (absent when it was) and no
    // temporary file is beside it.
    void ExpectUnchanged(const ListState &state);
};

#endif
