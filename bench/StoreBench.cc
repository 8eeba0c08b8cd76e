// In-process figures for the store over lists written by make_list.py:
// walking every entry's path, and removing the two entries with one path.
// Each iteration starts from a process's first view of the file (no cached
// parse), as a command or the application at login does.
#include "LoginItems.h"
#include "RemoveLoginItemsWithPath.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

const char *kMatch = "/usr/lib/loginnotice/LoginNotice.app";

// The fixture files come from bench.sh: $BENCH_DATA/list-<n>.<xml|bin>.plist.
std::string Fixture(int64_t n, bool binary) {
    const char *data = std::getenv("BENCH_DATA");
    return std::string(data ? data : "bench-data") + "/list-" + std::to_string(n) + (binary ? ".bin" : ".xml") +
           ".plist";
}

std::string PrepareHome() {
    static const std::string home = [] {
        std::string h = fs::temp_directory_path() / ("loginnotice-bench-" + std::to_string(getpid()));
        fs::create_directories(h + "/preferences");
        setenv("XDG_CONFIG_HOME", h.c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (h + "/etc").c_str(), 1);
        return h;
    }();
    return home + "/preferences/loginwindow.plist";
}

void Install(const std::string &fixture, const std::string &target) {
    fs::copy_file(fixture, target, fs::copy_options::overwrite_existing);
    _CFPreferencesResetForTesting();
}

void BM_WalkPaths(benchmark::State &state) {
    std::string target = PrepareHome();
    Install(Fixture(state.range(0), state.range(1)), target);
    char buffer[kLoginItemBufferSize];
    for (auto _ : state) {
        state.PauseTiming();
        _CFPreferencesResetForTesting();
        state.ResumeTiming();
        int n = LoginItemsCount(kCFPreferencesCurrentUser);
        for (int i = 0; i < n; i++)
            LoginItemsGetProperty(kCFPreferencesCurrentUser, kLoginItemPathProperty, i, buffer, sizeof buffer);
        benchmark::DoNotOptimize(buffer);
    }
    state.SetComplexityN(state.range(0));
}

void BM_RemoveTwoMatches(benchmark::State &state) {
    std::string target = PrepareHome();
    std::string fixture = Fixture(state.range(0), state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        Install(fixture, target);
        state.ResumeTiming();
        if (RemoveLoginItemsWithPath(kCFPreferencesCurrentUser, kMatch) != 1) state.SkipWithError("nothing removed");
    }
    state.SetComplexityN(state.range(0));
}

void Sizes(benchmark::internal::Benchmark *b) {
    for (int64_t binary : {0, 1})
        for (int64_t n : {10, 1000, 16384, 32767}) b->Args({n, binary});
    b->ArgNames({"entries", "binary"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_WalkPaths)->Apply(Sizes);
BENCHMARK(BM_RemoveTwoMatches)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
