/*
 * Gives each test a temporary folder of its own, points the XDG variables into it and checks at
 * the end that no counted objects were leaked. The free functions read and write files there and
 * compose list documents as text, from Entry through ListDocument to DomainDocument; ToBinary
 * turns such text into a binary plist.
 */
#include "PrefsFixture.h"

#include <plist/plist.h>
#include <stdlib.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

void PrefsTest::SetUp() {
    char pattern[] = "/tmp/loginnotice-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    home_ = root_ + "/home";
    system_ = root_ + "/etc";
    setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (system_ + ":" + root_ + "/other").c_str(), 1);
    // Reset before counting, as TearDown does, so that both counts are taken in the same state and
    // what an earlier test left is not in the baseline.
    ResetService();
    liveAtStart_ = _CFGetLiveObjectCount();
}

void PrefsTest::TearDown() {
    ResetService();
    EXPECT_EQ(_CFGetLiveObjectCount(), liveAtStart_) << "objects were leaked";
    std::error_code ignored;
    // A test may have taken the owner's rights to the folder away; without them its contents could
    // not be removed.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
}

std::string PrefsTest::AllUsersListPath() const {
    return system_ + "/preferences/ByHost/loginwindow." + MachineId() + ".plist";
}

// A missing file gives "", just as an empty one does; FileExists tells them apart.
std::string ReadFileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFileBytes(const std::string &path, const std::string &bytes) {
    fs::create_directories(fs::path(path).parent_path());
    // The temporary stream closes at the end of this statement, so the bytes can be read back at
    // once. An existing file keeps its mode.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::string> FolderEntries(const std::string &folder) {
    std::vector<std::string> names;
    if (DIR *d = opendir(folder.c_str())) {
        while (dirent *e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        closedir(d);
    }
    // readdir gives no fixed order; sorting lets tests compare listings from before and after with
    // ==.
    std::sort(names.begin(), names.end());
    return names;
}

bool FileExists(const std::string &path) {
    struct stat st;
    // lstat does not follow links, so a dangling link counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

std::string MachineId() {
    std::string id;
    std::ifstream in("/etc/machine-id");
    std::getline(in, id);
    if (id.empty()) {
        char host[256] = {};
        // One byte less than the buffer, so that a cut-off name still ends in a zero.
        gethostname(host, sizeof host - 1);
        id = host;
    }
    return id;
}

std::string ListDocument(const std::string &arrayBody) {
    return DomainDocument("<array>\n" + arrayBody + "</array>\n");
}

std::string DomainDocument(const std::string &listValue) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n"
           "<key>AutoLaunchedApplicationDictionary</key>\n" +
           listValue + "</dict>\n</plist>\n";
}

// Path and extraKeys go in unescaped: a caller wanting a literal & must pass &amp;amp; itself.
std::string Entry(const std::string &path, bool hide, const std::string &extraKeys) {
    return "<dict><key>Hide</key>" + std::string(hide ? "<true/>" : "<false/>") + "<key>Path</key><string>" + path +
           "</string>" + extraKeys + "</dict>\n";
}

std::string Entry(const std::string &path, bool hide) { return Entry(path, hide, ""); }

std::string ToBinary(const std::string &xml) {
    plist_t root = nullptr;
    plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &root);
    // Text that does not parse leaves root null and gives "".
    if (root == nullptr) return "";
    char *bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bin, &length);
    std::string out(bin, length);
    plist_to_bin_free(bin);
    plist_free(root);
    return out;
}
