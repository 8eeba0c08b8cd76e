/*
 * Sorts the program's argument words into option flags and operands in one pass, then looks the
 * first operand up in a table that says what argument the command takes. The checks run in a fixed
 * order and stop at the first problem, whose message goes to error. Help and version are settled
 * before any of them. After a false result the CommandLine may be partly filled, so callers should
 * use it only after true.
 */
#include "CommandLine.h"

#include "ShownText.h"

#include <vector>

namespace {

// The operand text is used in messages and also selects the check: INDEX requires a whole number,
// while any other operand must just not be empty.
struct CommandSpec {
    const char *name;
    Command command;
    const char *operand;  // nullptr: the command takes no argument
    bool several;         // it takes one operand or more
};

// A new command needs a row here, and the option rules in ParseCommandLine name commands directly,
// so they may need a change too.
const CommandSpec kCommands[] = {
    {"list", Command::kList, nullptr, false},
    {"count", Command::kCount, nullptr, false},
    {"show", Command::kShow, "INDEX", false},
    {"add", Command::kAdd, "PATH", true},
    {"remove", Command::kRemove, "INDEX", false},
    {"remove-path", Command::kRemovePath, "PATH", true},
    {"hide", Command::kHide, "PATH", true},
    {"unhide", Command::kUnhide, "PATH", true},
    {"launch", Command::kLaunch, nullptr, false},
};

// Accepts digits only, without sign or spaces. The length is not limited, so a true result does
// not mean that the number fits an integer type.
bool IsWholeNumber(const std::string &text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Returns false in every case, so that a caller can set the message and leave in one statement.
[[nodiscard]] bool Fail(const std::string &why, std::string *error) {
    *error = why;
    return false;
}

}  // namespace

// Words quoted back in messages go through ShownPath: a word can come from a
// script that read it from anywhere, and must not drive the terminal.
bool ParseCommandLine(int argc, char *const argv[], CommandLine *line, std::string *error) {
    *line = CommandLine();
    std::vector<std::string> operands;
    operands.reserve(static_cast<size_t>(argc));
    bool help = false, version = false;
    // Only the first unknown option is kept, and the scan goes on, so that "--bogus --help" still
    // shows the help.
    std::string badOption;
    // After "--" each word is an operand: "add -- -x" adds the path -x.
    bool optionsEnded = false;
    for (int i = 1; i < argc; i++) {
        std::string word = argv[i];
        // "-" alone is an operand, as usual; so is "-1", which can only be a
        // mistyped INDEX and should be told so.
        if (optionsEnded || word.size() < 2 || word[0] != '-' || (word[1] >= '0' && word[1] <= '9')) {
            operands.push_back(std::move(word));
        } else if (word == "--") {
            optionsEnded = true;
        } else if (word == "-h" || word == "--help") {
            help = true;
        } else if (word == "--version") {
            version = true;
        } else if (word == "--all-users") {
            line->allUsers = true;
        } else if (word == "--json") {
            line->json = true;
        } else if (word == "--hide") {
            line->hide = true;
        } else if (word == "--dry-run") {
            line->dryRun = true;
        } else if (word == "--each-user") {
            line->eachUser = true;
        } else if (badOption.empty()) {
            badOption = word;
        }
    }
    if (help) {
        line->command = Command::kHelp;
        return true;
    }
    if (version) {
        line->command = Command::kVersion;
        return true;
    }
    if (!badOption.empty()) return Fail("unknown option '" + ShownPath(badOption) + "'", error);
    if (operands.empty()) return Fail("missing command", error);

    const CommandSpec *chosen = nullptr;
    for (const CommandSpec &candidate : kCommands) {
        if (operands[0] == candidate.name) chosen = &candidate;
    }
    if (chosen == nullptr) return Fail("unknown command '" + ShownPath(operands[0]) + "'", error);
    line->command = chosen->command;

    // The count includes the command's own name. For "show 1 2" it is 2 against three operands, so
    // operands[2], the second number, is reported as unexpected.
    size_t wanted = chosen->operand != nullptr ? 2 : 1;
    if (operands.size() < wanted) {
        return Fail(std::string("missing ") + chosen->operand + " for '" + chosen->name + "'", error);
    }
    if (operands.size() > wanted && !chosen->several) {
        return Fail("unexpected argument '" + ShownPath(operands[wanted]) + "' for '" + chosen->name + "'", error);
    }
    bool printsJson = line->command == Command::kList || line->command == Command::kCount ||
                      line->command == Command::kShow;
    if (line->json && !printsJson) {
        return Fail(std::string("--json goes only with 'list', 'count' and 'show', not '") + chosen->name + "'",
                    error);
    }
    if (line->hide && line->command != Command::kAdd) {
        return Fail(std::string("--hide goes only with 'add', not '") + chosen->name + "'", error);
    }
    // Both conditions are needed: "add" without --all-users is refused as well.
    if (line->eachUser && (line->command != Command::kAdd || !line->allUsers)) {
        return Fail("--each-user goes only with '--all-users add'", error);
    }
    if (line->dryRun && line->command != Command::kLaunch) {
        return Fail(std::string("--dry-run goes only with 'launch', not '") + chosen->name + "'", error);
    }
    if (line->allUsers && line->command == Command::kLaunch) {
        return Fail("--all-users does not go with 'launch', which starts the items of both lists", error);
    }
    // Skips the command's name and moves the other strings out, so operands past the first must
    // not be read after this.
    line->arguments.assign(std::make_move_iterator(operands.begin() + 1), std::make_move_iterator(operands.end()));
    // Compared as a std::string, since == on two char pointers would compare addresses.
    bool isIndex = chosen->operand != nullptr && std::string(chosen->operand) == "INDEX";
    for (const std::string &argument : line->arguments) {
        if (isIndex && !IsWholeNumber(argument)) {
            return Fail("INDEX must be a whole number from 0 up, not '" + ShownPath(argument) + "'", error);
        }
        if (!isIndex && argument.empty()) return Fail("PATH must not be empty", error);
    }
    return true;
}
