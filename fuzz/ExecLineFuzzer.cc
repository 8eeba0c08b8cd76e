// Exec lines of desktop entries come from files anyone may have written.
// Besides not crashing, splitting must agree with quoting: each word the
// splitter gives, quoted the way an entry would write it, splits back to
// itself.
#include "DesktopEntry.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Quote(const std::string &word) {
    std::string quoted = "\"";
    for (char c : word) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string exec(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> words;
    if (!SplitExecLine(UnescapeDesktopValue(exec), &words).empty()) return 0;
    std::string line;
    for (const std::string &word : words) line += (line.empty() ? "" : " ") + Quote(word);
    std::vector<std::string> again;
    if (!SplitExecLine(line, &again).empty() || again != words) std::abort();
    return 0;
}
