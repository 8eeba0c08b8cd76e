// Kills writers at random moments and checks the list after every kill.
//
//   crash_harness [--kills N] [--seed S] [--in-place]
//
// Each writer is a forked process that changes the current user's list
// through the store for ever: while the list holds more than kWindow
// entries it removes the first, otherwise it appends "/app/<n+1>" after the
// highest n. So every state a writer commits is a run of consecutive
// numbers: 1..n while the list grows, then kWindow + 1 entries (after an
// append) or kWindow (after a removal). After each SIGKILL the file is parsed with libplist,
// independently of the service, and must be such a state, no older than the
// last one seen. Half the kills work on an XML file, half on a binary one.
// Exits 0 when no file was torn, unparsable or a state nobody committed, and
// the new files killed writers leave never pile up: each writer removes them
// once it holds the lock, so at most the last killed writer's is there.
//
// --in-place makes the writers copy the new file over the old one in small
// pieces instead of renaming it, as a careless writer would: the harness
// must then report torn files, which shows that it can see them.
#include "FaultyFileOps.h"
#include "LoginItems.h"
#include "PrefsFixture.h"

#include <CoreFoundation/CFPreferencesFileOps.h>
#include <fcntl.h>
#include <plist/plist.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWindow = 8;
const char kPrefix[] = "/app/";

struct Item {
    long number;
    bool hide;
};

// The list as libplist reads the file; false when it is missing, torn,
// unparsable or not shaped like a list this harness writes.
bool ReadList(const std::string &path, std::vector<Item> &out) {
    out.clear();
    std::string bytes = ReadFileBytes(path);
    if (bytes.empty()) return false;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    if (root == nullptr) return false;
    bool ok = plist_get_node_type(root) == PLIST_DICT;
    plist_t list = ok ? plist_dict_get_item(root, "AutoLaunchedApplicationDictionary") : nullptr;
    ok = list != nullptr && plist_get_node_type(list) == PLIST_ARRAY;
    for (uint32_t i = 0; ok && i < plist_array_get_size(list); i++) {
        plist_t entry = plist_array_get_item(list, i);
        plist_t path = plist_get_node_type(entry) == PLIST_DICT ? plist_dict_get_item(entry, "Path") : nullptr;
        plist_t hide = plist_get_node_type(entry) == PLIST_DICT ? plist_dict_get_item(entry, "Hide") : nullptr;
        char *text = nullptr;
        if (path != nullptr && plist_get_node_type(path) == PLIST_STRING) plist_get_string_val(path, &text);
        uint8_t hidden = 0;
        if (hide != nullptr && plist_get_node_type(hide) == PLIST_BOOLEAN) plist_get_bool_val(hide, &hidden);
        ok = text != nullptr && hide != nullptr && std::strncmp(text, kPrefix, std::strlen(kPrefix)) == 0;
        if (ok) out.push_back({std::atol(text + std::strlen(kPrefix)), hidden != 0});
        free(text);
    }
    plist_free(root);
    return ok;
}

// Whether list is a state a writer commits (see the top of the file).
bool IsCommittedState(const std::vector<Item> &list) {
    if (list.empty()) return true;
    long last = list.back().number;
    for (size_t i = 0; i < list.size(); i++) {
        long n = last - static_cast<long>(list.size() - 1 - i);
        if (list[i].number != n || list[i].hide != (n % 2 == 0)) return false;
    }
    size_t size = list.size();
    return size <= kWindow + 1 && (list.front().number == 1 || size >= kWindow);
}

// The rename of the service, done as an in-place copy (for --in-place).
int CopyInPlace(int fromDir, const char *from, int toDir, const char *to) {
    std::string bytes;
    int in = openat(fromDir, from, O_RDONLY | O_CLOEXEC);
    if (in < 0) return -1;
    char chunk[4096];
    for (ssize_t n; (n = read(in, chunk, sizeof chunk)) > 0;) bytes.append(chunk, static_cast<size_t>(n));
    close(in);
    int fd = openat(toDir, to, O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    for (size_t done = 0; done < bytes.size(); done += 16) {
        size_t n = std::min<size_t>(16, bytes.size() - done);
        if (write(fd, bytes.data() + done, n) != static_cast<ssize_t>(n)) {
            close(fd);
            return -1;
        }
    }
    close(fd);
    return unlinkat(fromDir, from, 0);
}

// Changes the list for ever, or (changes > 0) that many times and exits.
// Writes a byte to ready first, so kills are timed from the first change
// rather than from the fork (slow in some builds).
[[noreturn]] void Writer(bool inPlace, int ready, int changes = 0) {
    static _CFPreferencesFileOps ops = *_CFPreferencesGetFileOps();
    if (inPlace) {
        ops.renameat = CopyInPlace;
        _CFPreferencesSetFileOps(&ops);
    }
    if (write(ready, "r", 1) != 1) _exit(6);
    char buffer[kLoginItemBufferSize];
    for (int done = 0;; done++) {
        if (changes > 0 && done == changes) _exit(0);
        int count = LoginItemsCount(kCFPreferencesCurrentUser);
        if (count > kWindow) {
            if (LoginItemsRemoveAt(kCFPreferencesCurrentUser, 0) != 1) _exit(5);
            continue;
        }
        long last = 0;
        if (count > 0) {
            if (LoginItemsGetProperty(kCFPreferencesCurrentUser, kLoginItemPathProperty, count - 1, buffer,
                                      sizeof buffer) != 0)
                _exit(3);
            last = std::atol(buffer + std::strlen(kPrefix));
        }
        std::string next = kPrefix + std::to_string(last + 1);
        if (LoginItemsAppend(kCFPreferencesCurrentUser, next.c_str(), (last + 1) % 2 == 0 ? 1 : 0) != 1) _exit(4);
    }
}

}  // namespace

int main(int argc, char **argv) {
    long kills = 1000;
    unsigned seed = std::random_device{}();
    bool inPlace = false, usage = false;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--in-place") == 0) inPlace = true;
        else if (std::strcmp(argv[i], "--kills") == 0 && i + 1 < argc) kills = std::atol(argv[++i]);
        else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) seed = static_cast<unsigned>(std::atol(argv[++i]));
        else usage = true;
    }
    if (usage || kills < 2) {
        fprintf(stderr, "usage: crash_harness [--kills N (at least 2)] [--seed S] [--in-place]\n");
        return 2;
    }

    char pattern[] = "/tmp/loginnotice-crash-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 2;
    const std::string root = pattern;
    const std::string folder = root + "/home/preferences";
    const std::string path = folder + "/loginwindow.plist";
    setenv("XDG_CONFIG_HOME", (root + "/home").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (root + "/etc").c_str(), 1);

    // Kills come within a few changes' time, so they land at every step of
    // a change however fast this machine (or this build) makes one.
    // A new writer's first change is the slow one (a fresh process touches
    // its memory anew), and most kills fall on it: time that.
    const int kCalibrationRuns = 5;
    int ready[2];
    if (pipe(ready) != 0) return 2;
    // Waits for a writer's first change to begin.
    auto awaitStart = [&] {
        char byte;
        return read(ready[0], &byte, 1) == 1;
    };
    std::chrono::microseconds firstChange{0};
    for (int run = 0; run < kCalibrationRuns; run++) {
        pid_t calibration = fork();
        if (calibration < 0) return 2;
        if (calibration == 0) Writer(inPlace, ready[1], 1);
        awaitStart();
        auto start = std::chrono::steady_clock::now();
        int calibrationStatus = 0;
        waitpid(calibration, &calibrationStatus, 0);
        firstChange += std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        if (!WIFEXITED(calibrationStatus) || WEXITSTATUS(calibrationStatus) != 0) {
            fprintf(stderr, "a writer could not make a change\n");
            return 1;
        }
    }
    const auto perChange = firstChange / kCalibrationRuns;
    std::filesystem::remove_all(folder);
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> delayMicroseconds(0, std::max<long>(1000, 3 * perChange.count()));
    long torn = 0, uncommitted = 0, backwards = 0, leftTemp = 0, writerFailures = 0, lastSeen = 0, lastOfXml = 0;
    size_t mostTemps = 0;
    for (long round = 0; round < kills; round++) {
        if (round == kills / 2) {
            // The second half starts from a binary list, which stays binary.
            std::filesystem::remove_all(folder);
            WriteFileBytes(path, ToBinary(ListDocument("")));
            lastOfXml = lastSeen;
            lastSeen = 0;
        }
        pid_t pid = fork();
        if (pid < 0) return 2;
        if (pid == 0) Writer(inPlace, ready[1]);
        if (!awaitStart()) return 2;
        long delay = delayMicroseconds(random);
        struct timespec pause = {delay / 1000000, (delay % 1000000) * 1000L};
        nanosleep(&pause, nullptr);
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) writerFailures++;

        std::vector<Item> list;
        if (!std::filesystem::exists(path)) {
            if (lastSeen != 0) torn++;  // a list once written must never vanish
            continue;
        }
        if (!ReadList(path, list)) {
            torn++;
        } else if (!IsCommittedState(list)) {
            if (uncommitted++ == 0) {
                fprintf(stderr, "first state no writer committed:");
                for (const Item &item : list) fprintf(stderr, " %ld%s", item.number, item.hide ? "h" : "");
                fprintf(stderr, "\n");
            }
        } else {
            long now = list.empty() ? 0 : list.back().number;
            if (now < lastSeen) backwards++;
            lastSeen = now;
        }
        // A killed writer may leave its new file behind; it is never read,
        // and the next writer removes it.
        std::vector<std::string> temps = TempFiles(folder);
        if (!temps.empty()) leftTemp++;
        mostTemps = std::max(mostTemps, temps.size());
    }
    std::filesystem::remove_all(root);

    printf("kills: %ld (seed %u), within %ld us of a writer's first change, one change taking %ld us\n", kills, seed,
           delayMicroseconds.max(), static_cast<long>(perChange.count()));
    printf("writers%s got to entry %ld on an XML file, %ld on a binary file\n", inPlace ? " (copying in place)" : "",
           lastOfXml, lastSeen);
    printf("kills that left a temporary file: %ld\n", leftTemp);
    printf("most temporary files at once: %zu\n", mostTemps);
    printf("torn or unparsable files: %ld\n", torn);
    printf("files holding a state no writer committed: %ld\n", uncommitted);
    printf("states older than one seen before: %ld\n", backwards);
    printf("writers that stopped before they were killed: %ld\n", writerFailures);
    bool ok = torn == 0 && uncommitted == 0 && backwards == 0 && writerFailures == 0 && lastOfXml > 0 && lastSeen > 0 &&
              mostTemps <= 1;
    printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
