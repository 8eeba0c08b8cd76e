// Arbitrary bytes as the current user's login-window domain file, then every
// store operation over it. Beyond not crashing, each run checks what the
// service promises: a failed write leaves the file byte for byte, a
// successful one can be read back with the new entry last, and nothing is
// left alive once the service lets go. XML the size check lets through must
// nest no deeper in libplist's tree than the check counted, and a binary
// file our decoder reads no deeper than the limit once its shared objects
// are expanded.
#include "BinaryPlist.h"
#include "LoginItems.h"
#include "PlistGuard.h"

#include <CoreFoundation/CFPreferencesFileOps.h>
#include <plist/plist.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

const char kAppended[] = "/fuzz/Appended.app";

std::string gPath;

// Durability is not under test here; skipping fsync keeps runs fast.
int NoSync(int) { return 0; }

std::string Setup() {
    // /dev/shm keeps the files in memory where it exists.
    std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm/loginnotice-fuzz-XXXXXX" : "/tmp/loginnotice-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) abort();
    std::string home = pattern + "/home";
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (pattern + "/etc").c_str(), 1);
    mkdir(home.c_str(), 0700);
    mkdir((home + "/preferences").c_str(), 0700);
    static _CFPreferencesFileOps ops = *_CFPreferencesGetFileOps();
    ops.fsync = NoSync;
    _CFPreferencesSetFileOps(&ops);
    return home + "/preferences/loginwindow.plist";
}

void WriteFile(const std::string &path, const uint8_t *data, size_t size) {
    unlink(path.c_str());
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) abort();
    for (size_t done = 0; done < size;) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) abort();
        done += static_cast<size_t>(n);
    }
    close(fd);
}

std::string ReadFile(const std::string &path) {
    std::string bytes;
    if (FILE *f = fopen(path.c_str(), "rb")) {
        char chunk[65536];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
        fclose(f);
    }
    return bytes;
}

void Fail(const char *what) {
    fprintf(stderr, "invariant broken: %s\n", what);
    abort();
}

// The deepest chain of containers in libplist's tree.
unsigned ContainerDepth(plist_t root) {
    unsigned deepest = 0;
    std::vector<std::pair<plist_t, unsigned>> pending{{root, 1}};
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        plist_type type = plist_get_node_type(node);
        if (type != PLIST_ARRAY && type != PLIST_DICT) continue;
        if (depth > deepest) deepest = depth;
        if (type == PLIST_ARRAY) {
            for (uint32_t i = 0; i < plist_array_get_size(node); i++) pending.push_back({plist_array_get_item(node, i), depth + 1});
            continue;
        }
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char *key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            free(key);
            if (value == nullptr) break;
            pending.push_back({value, depth + 1});
        }
        free(it);
    }
    return deepest;
}

// The check and libplist must split XML alike, or nesting the check does
// not see reaches libplist, which frees its tree recursively.
void CheckXmlDepthAgrees(std::string_view bytes) {
    if (bytes.empty() || plistguard::IsBinary(bytes) || plistguard::CheckXml(bytes) != plistguard::Problem::kNone) return;
    plist_t root = nullptr;
    plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    if (root == nullptr) return;
    if (ContainerDepth(root) > plistguard::kMaxDepth) Fail("libplist nests deeper than the XML check counted");
    plist_free(root);
}

// Every reader of the values walks shared objects once per place they are
// held, most of them recursively.
unsigned ExpandedDepth(CFTypeRef root) {
    unsigned deepest = 0;
    std::vector<std::pair<CFTypeRef, unsigned>> pending{{root, 0}};
    while (!pending.empty()) {
        auto [value, depth] = pending.back();
        pending.pop_back();
        if (depth > deepest) deepest = depth;
        if (CFGetTypeID(value) == CFArrayGetTypeID()) {
            auto array = static_cast<CFArrayRef>(value);
            for (CFIndex i = 0; i < CFArrayGetCount(array); i++) pending.push_back({CFArrayGetValueAtIndex(array, i), depth + 1});
        } else if (CFGetTypeID(value) == CFDictionaryGetTypeID()) {
            auto dictionary = static_cast<CFDictionaryRef>(value);
            std::vector<const void *> items(static_cast<size_t>(CFDictionaryGetCount(dictionary)));
            CFDictionaryGetKeysAndValues(dictionary, nullptr, items.data());
            for (const void *item : items) pending.push_back({item, depth + 1});
        }
    }
    return deepest;
}

void CheckBinaryDepth(std::string_view bytes) {
    if (!plistguard::IsBinary(bytes)) return;
    CFPropertyListRef root = binaryplist::Decode(bytes);
    if (root == nullptr) return;
    if (ExpandedDepth(root) > plistguard::kMaxDepth) Fail("a binary plist read nests past the limit once expanded");
    CFRelease(root);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (gPath.empty()) gPath = Setup();
    CheckXmlDepthAgrees(std::string_view(reinterpret_cast<const char *>(data), size));
    CheckBinaryDepth(std::string_view(reinterpret_cast<const char *>(data), size));
    WriteFile(gPath, data, size);
    _CFPreferencesResetForTesting();
    const CFIndex live = _CFGetLiveObjectCount();
    const UserScope user = kCFPreferencesCurrentUser;

    int count = LoginItemsCount(user);
    char buffer[kLoginItemBufferSize];
    for (int i = 0; i < count && i < 64; i++) {
        for (unsigned selector = kLoginItemPathProperty; selector <= kLoginItemHiddenProperty; selector++) {
            if (LoginItemsGetProperty(user, selector, i, buffer, sizeof buffer) == 0 &&
                strnlen(buffer, sizeof buffer) == sizeof buffer)
                Fail("a property read left the buffer unterminated");
        }
    }

    if (LoginItemsAppend(user, kAppended, 1) == 0) {
        if (ReadFile(gPath) != std::string(reinterpret_cast<const char *>(data), size))
            Fail("a failed append changed the file");
    } else {
        // Read the new file afresh, not this process's view of it.
        _CFPreferencesResetForTesting();
        if (LoginItemsCount(user) != count + 1) Fail("the appended file does not read back with one more entry");
        if (LoginItemsGetProperty(user, kLoginItemPathProperty, count, buffer, sizeof buffer) != 0 ||
            strcmp(buffer, kAppended) != 0)
            Fail("the appended entry is not last");
        if (LoginItemsRemoveAt(user, count) != 1) Fail("the appended entry cannot be removed");
        _CFPreferencesResetForTesting();
        if (LoginItemsCount(user) != count) Fail("removing the appended entry did not restore the count");
    }
    if (count > 0) LoginItemsRemoveAt(user, 0);

    _CFPreferencesResetForTesting();
    if (_CFGetLiveObjectCount() != live) Fail("objects were leaked");
    return 0;
}
