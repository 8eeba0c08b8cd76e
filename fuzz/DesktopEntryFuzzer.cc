// Arbitrary bytes as a login item's desktop entry, through the login
// window's decision (GLib loads it; our code fills in %k and shows the words
// GLib will run). Beyond not crashing: a planned entry has words, its
// program by a full path unless a terminal runs it; and an Exec line without
// field codes gives exactly the words GLib splits it into.
#include "LaunchItem.h"

#include <gio/gdesktopappinfo.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string EntryFile() {
    static std::string path = [] {
        char folder[] = "/tmp/desktop-entry-fuzzer-XXXXXX";
        if (mkdtemp(folder) == nullptr) abort();
        return std::string(folder) + "/item.desktop";
    }();
    return path;
}

// The Exec value as GLib reads it, and its words, when it holds no '%'.
bool PlainExecWords(const std::string &bytes, std::vector<std::string> *words) {
    GKeyFile *file = g_key_file_new();
    bool plain = false;
    if (g_key_file_load_from_data(file, bytes.data(), bytes.size(), G_KEY_FILE_NONE, nullptr)) {
        char *exec = g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr);
        int count = 0;
        char **split = nullptr;
        if (exec != nullptr && std::string(exec).find('%') == std::string::npos &&
            g_shell_parse_argv(exec, &count, &split, nullptr)) {
            words->assign(split, split + count);
            g_strfreev(split);
            plain = true;
        }
        g_free(exec);
    }
    g_key_file_free(file);
    return plain;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // Programs are looked up in PATH; a fixed one keeps runs alike.
    setenv("PATH", "/usr/bin:/bin", 1);
    setenv("XDG_CURRENT_DESKTOP", "Fuzz", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string bytes(reinterpret_cast<const char *>(data), size);
    FILE *out = std::fopen(EntryFile().c_str(), "wb");
    if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) abort();
    std::fclose(out);

    LaunchPlan plan;
    std::string problem;
    // The fuzzer's own files: its own list's rule passes them.
    if (!PlanLaunchItem(EntryFile(), OwnersFor(false), &plan, &problem)) {
        if (plan.desktopEntry || !plan.words.empty()) abort();  // skipped, yet planned
        return 0;
    }
    if (plan.words.empty() || !plan.desktopEntry) abort();
    if (plan.terminal.empty() && plan.words[0][0] != '/') abort();
    std::vector<std::string> expected;
    if (PlainExecWords(bytes, &expected)) {
        if (expected.size() != plan.words.size()) abort();
        for (size_t i = 1; i < expected.size(); i++) {
            if (expected[i] != plan.words[i]) abort();
        }
    }
    return 0;
}
