// A fixture for tests that read and write real preference files: a fresh
// temporary XDG folder pair per test, a fresh preferences service state, and
// a check that the test leaves no object alive that it did not find.
#ifndef LOGINNOTICE_TESTS_PREFSFIXTURE_H
#define LOGINNOTICE_TESTS_PREFSFIXTURE_H

#include <CoreFoundation/CoreFoundation.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

class PrefsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Files of the two lists, as the service places them.
    std::string UserListPath() const { return home_ + "/preferences/loginwindow.plist"; }
    std::string AllUsersListPath() const;

    // Drops the service's cached parses and pending values, so that only
    // what the code under test still holds counts as alive.
    static void ResetService() { _CFPreferencesResetForTesting(); }

    std::string root_, home_, system_;
    CFIndex liveAtStart_ = 0;
};

std::string ReadFileBytes(const std::string &path);
void WriteFileBytes(const std::string &path, const std::string &bytes);  // creates folders
bool FileExists(const std::string &path);
// The names in folder, sorted, without "." and "..".
std::vector<std::string> FolderEntries(const std::string &folder);
std::string MachineId();

// A plist document (XML) holding the login-item list as the given <array>
// body, e.g. Entry("/a", true) + Entry("/b", false).
std::string ListDocument(const std::string &arrayBody);
// A plist document whose login-item list is the given XML value.
std::string DomainDocument(const std::string &listValue);
std::string Entry(const std::string &path, bool hide);
std::string Entry(const std::string &path, bool hide, const std::string &extraKeys);
// The same document converted to a binary plist.
std::string ToBinary(const std::string &xml);

#endif
