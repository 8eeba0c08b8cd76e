#include "ArgumentLimits.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <unistd.h>

extern char **environ;

namespace {

// A word and its NUL (the kernel's MAX_ARG_STRLEN, 32 pages).
constexpr size_t kMaxWordBytes = 128 * 1024;

// What the environment takes on the new program's stack: its strings and
// their pointers.
uint64_t EnvironmentBytes() {
    uint64_t bytes = 0;
    for (char **entry = environ; entry != nullptr && *entry != nullptr; entry++) {
        bytes += std::strlen(*entry) + 1 + sizeof(char *);
    }
    return bytes;
}

[[nodiscard]] bool CheckSizes(size_t longest, uint64_t total, bool exact, std::string *error) {
    if (longest + 1 > kMaxWordBytes) {
        *error = "its command has a word longer than " + std::to_string(kMaxWordBytes - 1) +
                 " bytes, which no program can be given";
        return false;
    }
    long limit = ::sysconf(_SC_ARG_MAX);
    if (limit > 0 && total > static_cast<uint64_t>(limit)) {
        *error = "its words and the environment take " + std::string(exact ? "" : "at least ") +
                 std::to_string(total) + " bytes, past the system's limit of " + std::to_string(limit) +
                 " bytes for starting a program";
        return false;
    }
    return true;
}

}  // namespace

bool CheckArgumentSize(const std::vector<std::string> &words, std::string *error) {
    size_t longest = 0;
    // The program's path is copied to the new stack as well.
    uint64_t total = EnvironmentBytes() + (words.empty() ? 0 : words[0].size() + 1);
    for (const std::string &word : words) {
        longest = std::max(longest, word.size());
        total += word.size() + 1 + sizeof(char *);
    }
    return CheckSizes(longest, total, true, error);
}

bool CheckExecLineSize(const std::string &exec, std::string *error) {
    // Splits as the shell does (blanks, quotes, backslashes, a comment from
    // a '#' that begins a word), counting only what surely stays: a field
    // code may be dropped, so it counts as nothing ("%%" as its '%'); what
    // a code puts in can only add. A word made of quotes alone stays, empty.
    enum class Quote { kNone, kSingle, kDouble } quote = Quote::kNone;
    size_t longest = 0, length = 0;
    uint64_t total = EnvironmentBytes();
    bool inWord = false, stays = false;
    auto endWord = [&] {
        if (inWord && stays) {
            longest = std::max(longest, length);
            total += length + 1 + sizeof(char *);
        }
        inWord = stays = false;
        length = 0;
    };
    auto literal = [&] {
        inWord = stays = true;
        length++;
    };
    for (size_t i = 0; i < exec.size(); i++) {
        char c = exec[i];
        if (c == '%' && i + 1 < exec.size()) {
            if (exec[++i] == '%') literal();
            continue;
        }
        if (quote == Quote::kSingle) {
            if (c == '\'') quote = Quote::kNone;
            else length++;
        } else if (quote == Quote::kDouble) {
            if (c == '"') {
                quote = Quote::kNone;
            } else if (c == '\\' && i + 1 < exec.size() && std::strchr("$`\"\\\n", exec[i + 1]) != nullptr) {
                if (exec[++i] != '\n') length++;
            } else {
                length++;
            }
        } else if (c == ' ' || c == '\t' || c == '\n') {
            endWord();
        } else if (c == '#' && !inWord) {
            break;  // the rest of the line may be a comment
        } else if (c == '\'' || c == '"') {
            quote = c == '\'' ? Quote::kSingle : Quote::kDouble;
            inWord = stays = true;
        } else if (c == '\\') {
            if (i + 1 < exec.size() && exec[++i] != '\n') literal();
        } else {
            literal();
        }
    }
    endWord();
    return CheckSizes(longest, total, false, error);
}
