/*
 * Turns the words of a command line into a CommandLine, or into one message saying what is wrong
 * with it. A single pass sorts the words into options and operands and only notes faults, so that
 * help and version can win wherever they stand. The first operand is then looked up in a table of
 * commands, whose row decides how many operands may follow and how they are checked. Last come the
 * rules on which options go with which command. After a failure the result may be partly filled,
 * so callers must go by the return value.
 */
#include "CommandLine.h"

#include "ShownText.h"

#include <vector>

namespace {

// One row per command that can be typed. The operand text is used in messages and also picks the
// check: "INDEX" demands digits, while other operands only have to be non-empty.
struct CommandSpec {
    const char *name;
    Command command;
    const char *operand;  // nullptr: the command takes no argument
    bool several;         // it takes one operand or more
    bool optional;        // its operands may be left out
    bool allUsersOnly;    // it works on the all-users list only
};

// Help and version have no row because only their options lead to them. A command added to the
// enum cannot be typed until it has a row here.
const CommandSpec kCommands[] = {
    {"list", Command::kList, nullptr, false, false, false},
    {"count", Command::kCount, nullptr, false, false, false},
    {"show", Command::kShow, "INDEX", false, false, false},
    {"add", Command::kAdd, "PATH", true, false, false},
    {"remove", Command::kRemove, "INDEX", false, false, false},
    {"remove-path", Command::kRemovePath, "PATH", true, false, false},
    {"hide", Command::kHide, "PATH", true, false, false},
    {"unhide", Command::kUnhide, "PATH", true, false, false},
    {"disable", Command::kDisable, "PATH", true, false, false},
    {"enable", Command::kEnable, "PATH", true, false, false},
    {"launch", Command::kLaunch, nullptr, false, false, false},
    {"status", Command::kStatus, "PATH", true, true, true},
    {"withdraw", Command::kWithdraw, "PATH", true, false, true},
    {"redeliver", Command::kRedeliver, "PATH", true, false, true},
    {"file", Command::kFile, nullptr, false, false, false},
};

// Refuses signs, spaces and the empty string but sets no upper limit: a number too large for an
// index passes, and IndexValue in Commands.cc then turns it into one past the end of any list.
bool IsWholeNumber(const std::string &text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Returns false so that a check can set the message and leave in one statement.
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
    // The first fault of each kind is held back until all words are read: "--bogus --help" still
    // gives help.
    std::string badOption, missingValue;
    bool optionsEnded = false;
    for (int i = 1; i < argc; i++) {
        std::string word = argv[i];
        // "-" alone is an operand, as usual; so is "-1", which can only be a
        // mistyped INDEX and should be told so.
        if (optionsEnded || word.size() < 2 || word[0] != '-' || (word[1] >= '0' && word[1] <= '9')) {
            // An empty word lands here too, so that "add ''" reaches the check for an empty PATH
            // instead of being taken for an option.
            operands.push_back(std::move(word));
        } else if (word == "--") {
            // A second "--" is an operand, since the test for ended options comes first.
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
        } else if (word == "--until" || word == "--user" || word.starts_with("--until=") ||
                   word.starts_with("--user=")) {
            // An option with a value: "--until DATE" or "--until=DATE".
            size_t equals = word.find('=');
            // Without an equals sign the position is npos, and substr then gives the whole word.
            std::string name = word.substr(0, equals);
            std::string value;
            if (equals != std::string::npos) {
                value = word.substr(equals + 1);
            } else if (i + 1 < argc) {
                // The next word is taken whatever it looks like: "--until --json" sets the date to
                // "--json" and leaves JSON off.
                value = argv[++i];
            }
            // Both "--until=" and a final "--until" end up with an empty value and are reported by
            // name.
            if (value.empty() && missingValue.empty()) missingValue = name;
            (name == "--until" ? line->until : line->user) = value;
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
    if (!missingValue.empty()) return Fail(missingValue + " needs a value", error);
    if (operands.empty()) return Fail("missing command", error);

    const CommandSpec *chosen = nullptr;
    for (const CommandSpec &candidate : kCommands) {
        if (operands[0] == candidate.name) chosen = &candidate;
    }
    if (chosen == nullptr) return Fail("unknown command '" + ShownPath(operands[0]) + "'", error);
    line->command = chosen->command;

    // Checked before the operands are counted, so a bare "withdraw" is told about --all-users
    // first.
    if (chosen->allUsersOnly && !line->allUsers) {
        return Fail(std::string("'") + chosen->name + "' goes only with --all-users", error);
    }
    // The count includes the command word itself: 2 for "show INDEX", but 1 for "list" and for
    // "status", whose PATH may be left out.
    size_t wanted = chosen->operand != nullptr && !chosen->optional ? 2 : 1;
    if (operands.size() < wanted) {
        return Fail(std::string("missing ") + chosen->operand + " for '" + chosen->name + "'", error);
    }
    // For "show 1 2" there are three operands and two are wanted, so the message names
    // operands[2], the "2".
    if (operands.size() > wanted && !chosen->several && !chosen->optional) {
        return Fail("unexpected argument '" + ShownPath(operands[wanted]) + "' for '" + chosen->name + "'", error);
    }
    bool printsJson = line->command == Command::kList || line->command == Command::kCount ||
                      line->command == Command::kShow || line->command == Command::kStatus;
    if (line->json && !printsJson) {
        return Fail(std::string("--json goes only with 'list', 'count', 'show' and 'status', not '") +
                        chosen->name + "'",
                    error);
    }
    // An empty value was refused above, so a non-empty one means that the option was given.
    // Together with the --each-user rule below, this ties --until to "--all-users add".
    if (!line->until.empty() && !line->eachUser) {
        return Fail("--until goes only with '--all-users add --each-user'", error);
    }
    if (!line->user.empty() && line->command != Command::kStatus) {
        return Fail(std::string("--user goes only with 'status', not '") + chosen->name + "'", error);
    }
    if (line->hide && line->command != Command::kAdd) {
        return Fail(std::string("--hide goes only with 'add', not '") + chosen->name + "'", error);
    }
    if (line->eachUser && (line->command != Command::kAdd || !line->allUsers)) {
        return Fail("--each-user goes only with '--all-users add'", error);
    }
    // These commands only read, so there is no change for a dry run to hold back.
    bool lists = line->command == Command::kList || line->command == Command::kCount ||
                 line->command == Command::kShow || line->command == Command::kStatus ||
                 line->command == Command::kFile;
    if (line->dryRun && lists) {
        return Fail(std::string("--dry-run goes only with 'launch' and the commands that change the list, not '") +
                        chosen->name + "'",
                    error);
    }
    if (line->allUsers && line->command == Command::kLaunch) {
        return Fail("--all-users does not go with 'launch', which starts the items of both lists", error);
    }
    // Skips the command word, which is known to exist because an empty operand list was refused
    // earlier. The strings are moved out, so operands must not be read after this.
    line->arguments.assign(std::make_move_iterator(operands.begin() + 1), std::make_move_iterator(operands.end()));
    bool isIndex = chosen->operand != nullptr && std::string(chosen->operand) == "INDEX";
    for (const std::string &argument : line->arguments) {
        // "-1" arrives here as an operand and gets this message rather than one about an unknown
        // option.
        if (isIndex && !IsWholeNumber(argument)) {
            return Fail("INDEX must be a whole number from 0 up, not '" + ShownPath(argument) + "'", error);
        }
        if (!isIndex && argument.empty()) return Fail("PATH must not be empty", error);
    }
    return true;
}
