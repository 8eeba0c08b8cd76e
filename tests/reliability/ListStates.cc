/*
 * Builds the starting files for the reliability tests, applies one change through the login item
 * store and works out the list expected afterwards. A test prepares a state, makes a change, then
 * compares StoredPaths with AfterChange, or calls ExpectUnchanged when the change should have
 * failed.
 */
#include "ListStates.h"

#include "FaultyFileOps.h"
#include "LoginItems.h"

#include <filesystem>

namespace {

const char kNewPath[] = "/opt/New.app";

}  // namespace

std::vector<ListState> AllListStates() {
    const std::string xml = ListDocument(Entry("/Applications/First.app", false) + Entry("/opt/Second.app", true));
    return {
        {"Absent", false, true, "", {}},
        {"Empty", true, false, "", {}},
        {"Corrupt", true, false, xml.substr(0, xml.size() / 2), {}},
        {"Xml", true, true, xml, {"/Applications/First.app", "/opt/Second.app"}},
        {"Binary", true, true, ToBinary(xml), {"/Applications/First.app", "/opt/Second.app"}},
    };
}

std::vector<ListState> ReadableListStates() {
    std::vector<ListState> states;
    // The non-const reference lets each state be moved out of the temporary vector, which lives
    // until the loop ends.
    for (ListState &s : AllListStates())
        if (s.readable) states.push_back(std::move(s));
    return states;
}

const char *ChangeName(Change change) { return change == Change::kAppend ? "Append" : "RemoveFirst"; }

int MakeChange(Change change) {
    return change == Change::kAppend ? LoginItemsAppend(kCFPreferencesCurrentUser, kNewPath, 0)
                                     : LoginItemsRemoveAt(kCFPreferencesCurrentUser, 0);
}

std::vector<std::string> AfterChange(Change change, std::vector<std::string> paths) {
    if (change == Change::kAppend) paths.push_back(kNewPath);
    else if (!paths.empty()) paths.erase(paths.begin());
    return paths;
}

std::vector<std::string> StoredPaths() {
    // Drops what the service remembers, so the list comes from the file; the reset at the end
    // gives the next caller the same fresh start.
    _CFPreferencesResetForTesting();
    std::vector<std::string> paths;
    char buffer[kLoginItemBufferSize];
    int count = LoginItemsCount(kCFPreferencesCurrentUser);
    for (int i = 0; i < count; i++) {
        bool ok = LoginItemsGetProperty(kCFPreferencesCurrentUser, kLoginItemPathProperty, i, buffer, sizeof buffer) == 0;
        // The placeholder keeps positions and the total in step with the store's count.
        paths.push_back(ok ? buffer : "?");
    }
    _CFPreferencesResetForTesting();
    return paths;
}

void ListStateTest::Prepare(const ListState &state) {
    // Clearing the whole folder also removes temporaries of earlier runs, which ExpectUnchanged
    // would otherwise report. The reset comes last so the service starts from the new file.
    std::filesystem::remove_all(Folder());
    if (state.present) WriteFileBytes(UserListPath(), state.bytes);
    ResetService();
}

void ListStateTest::ExpectUnchanged(const ListState &state) {
    // Compares bytes, not lists, so even a rewrite holding the same entries fails.
    if (state.present) EXPECT_EQ(ReadFileBytes(UserListPath()), state.bytes) << "the file changed";
    else EXPECT_FALSE(FileExists(UserListPath())) << "a file appeared";
    EXPECT_EQ(TempFiles(Folder()), std::vector<std::string>{}) << "a temporary file was left behind";
}
