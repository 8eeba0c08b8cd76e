#include "PlanReason.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

namespace {

// The planner's phrases, by how they begin or what they hold; the first
// that fits wins, so the narrower come first.
struct Pattern {
    enum Where { kBegins, kHolds } where;
    const char *words;
    PlanReason reason;
};

const Pattern kPatterns[] = {
    {Pattern::kBegins, "it does not exist", PlanReason::kMissing},
    {Pattern::kBegins, "it is marked Hidden=true", PlanReason::kTurnedOff},
    {Pattern::kBegins, "turned off", PlanReason::kTurnedOff},
    {Pattern::kBegins, "it is not for this desktop", PlanReason::kNotForDesktop},
    {Pattern::kBegins, "it runs in a terminal", PlanReason::kNoTerminal},
    {Pattern::kBegins, "it is the login window itself", PlanReason::kIsLauncher},
    {Pattern::kBegins, "an earlier listing starts it", PlanReason::kEarlierListing},
    {Pattern::kBegins, "delivered to each user's own list", PlanReason::kEachUser},
    {Pattern::kBegins, "its list is not trusted", PlanReason::kListNotTrusted},
    {Pattern::kBegins, "it has no \"Path\" text", PlanReason::kBadEntry},
    {Pattern::kBegins, "its path holds a NUL character", PlanReason::kBadEntry},
    {Pattern::kBegins, "its path is empty", PlanReason::kBadEntry},
    {Pattern::kBegins, "its path is not valid UTF-8", PlanReason::kUnreadable},
    {Pattern::kBegins, "its Path ", PlanReason::kFolderMissing},
    {Pattern::kBegins, "its command has a word longer", PlanReason::kTooLong},
    {Pattern::kBegins, "its words and the environment take", PlanReason::kTooLong},
    {Pattern::kBegins, "it is a folder without", PlanReason::kBadBundle},
    {Pattern::kBegins, "its Contents/Info.plist", PlanReason::kBadBundle},
    {Pattern::kBegins, "it cannot be opened as a bundle", PlanReason::kBadBundle},
    {Pattern::kBegins, "its Exec line names an empty program", PlanReason::kNoProgram},
    {Pattern::kBegins, "its Exec line names no program", PlanReason::kNoProgram},
    {Pattern::kBegins, "its Exec line names the program by a relative path", PlanReason::kRelativeProgram},
    {Pattern::kBegins, "its Exec line cannot be split", PlanReason::kBadDesktopEntry},
    {Pattern::kBegins, "it has no Exec line", PlanReason::kBadDesktopEntry},
    {Pattern::kBegins, "it holds a NUL byte", PlanReason::kBadDesktopEntry},
    {Pattern::kBegins, "it is not a desktop entry", PlanReason::kBadDesktopEntry},
    {Pattern::kBegins, "it does not begin with a [Desktop Entry] group", PlanReason::kBadDesktopEntry},
    {Pattern::kBegins, "it is not an application entry", PlanReason::kBadDesktopEntry},
    {Pattern::kBegins, "GLib does not take it", PlanReason::kBadDesktopEntry},
    // Only desktop entries are read whole.
    {Pattern::kBegins, "it is larger than ", PlanReason::kBadDesktopEntry},
    {Pattern::kBegins, "it is not executable", PlanReason::kNotAProgram},
    {Pattern::kBegins, "it is not a file", PlanReason::kNotAProgram},
    {Pattern::kBegins, "it is not a regular file", PlanReason::kNotAProgram},
    {Pattern::kBegins, "it is neither a file nor a folder", PlanReason::kNotAProgram},
    {Pattern::kBegins, "it is not a program this system can run", PlanReason::kNotAProgram},
    {Pattern::kHolds, " is owned by uid ", PlanReason::kNotTrusted},
    {Pattern::kHolds, " is writable by ", PlanReason::kNotTrusted},
    {Pattern::kHolds, " is setuid", PlanReason::kNotTrusted},
    {Pattern::kHolds, " is setgid", PlanReason::kNotTrusted},
    {Pattern::kHolds, " is a symbolic link of uid ", PlanReason::kNotTrusted},
    {Pattern::kBegins, "it could not be read", PlanReason::kUnreadable},
    {Pattern::kBegins, "it cannot be read", PlanReason::kUnreadable},
    {Pattern::kBegins, "cannot check ", PlanReason::kUnreadable},
    {Pattern::kBegins, "too many files are open", PlanReason::kUnreadable},
    {Pattern::kHolds, " folders deep", PlanReason::kUnreadable},
    {Pattern::kHolds, " files to check", PlanReason::kUnreadable},
    {Pattern::kHolds, " changed while it was checked", PlanReason::kUnreadable},
    {Pattern::kBegins, "it is not a full path", PlanReason::kUnreadable},
    // What the command and the window warn of when one is added.
    {Pattern::kBegins, "it was typed with a '~'", PlanReason::kTildeNotExpanded},
};

// Phrases that put another check's words after their own ("cannot start
// PROGRAM: WORDS"): the words after decide, as the same check's words alone
// would; missing (ENOENT's words, or "does not exist") or of no known kind,
// the phrase's own id does.
struct Wrapper {
    const char *before;
    const char *after;       // what ends the part before the wrapped words ("" when none is named)
    PlanReason missing;      // the wrapped file does not exist
    PlanReason otherwise;    // the wrapped words are of no known kind, or say it is not a program
};

const Wrapper kWrappers[] = {
    {"cannot start ", ": ", PlanReason::kMissing, PlanReason::kOther},
    {"its interpreter: ", "", PlanReason::kInterpreterMissing, PlanReason::kOther},
    {"its Exec line names ", ", and ", PlanReason::kMissing, PlanReason::kOther},
    {"its Path folder ", ": ", PlanReason::kFolderMissing, PlanReason::kFolderMissing},
    {"its executable ", ": ", PlanReason::kBadBundle, PlanReason::kBadBundle},
};

// The text between before and after in problem, or "" when either is not
// there.
std::string Between(std::string_view problem, std::string_view before, std::string_view after) {
    if (!problem.starts_with(before)) return "";
    size_t end = problem.rfind(after);
    if (end == std::string_view::npos || end < before.size()) return "";
    return std::string(problem.substr(before.size(), end - before.size()));
}

}  // namespace

PlanReason ClassifyPlanProblem(const std::string &problem, std::string *subject) {
    subject->clear();
    // A program that is not there: the sentence names it.
    for (auto [before, after] : {std::pair<const char *, const char *>{"its program ", " is not found in PATH"},
                                 {"its program ", " is not an executable file"},
                                 {"its TryExec program ", " is not installed"}}) {
        std::string program = Between(problem, before, after);
        if (!program.empty()) {
            *subject = program;
            return PlanReason::kNotInstalled;
        }
    }
    for (const Wrapper &wrapper : kWrappers) {
        std::string_view text = problem;
        if (!text.starts_with(wrapper.before)) continue;
        size_t end = *wrapper.after == '\0' ? std::strlen(wrapper.before)
                                             : text.find(wrapper.after, std::strlen(wrapper.before));
        if (end == std::string_view::npos) continue;
        std::string wrapped(text.substr(end + std::strlen(wrapper.after)));
        // The walk names the file it did not find by its full path; a file
        // missing where others could put it is a problem of trust.
        std::string gone = wrapped.starts_with('/') && wrapped.ends_with(" does not exist")
                               ? Between(wrapped, "", " does not exist")
                               : "";
        if (wrapped == std::strerror(ENOENT) || !gone.empty()) {
            // The file the planner looked for, when the words name it.
            if (wrapper.missing == PlanReason::kInterpreterMissing) *subject = gone;
            return wrapper.missing;
        }
        PlanReason reason = ClassifyPlanProblem(wrapped, subject);
        if (reason == PlanReason::kOther || reason == PlanReason::kMissing ||
            (reason == PlanReason::kNotAProgram && wrapper.otherwise != PlanReason::kOther)) {
            subject->clear();
            return wrapper.otherwise;
        }
        return reason;
    }
    for (const Pattern &pattern : kPatterns) {
        bool fits = pattern.where == Pattern::kBegins ? problem.starts_with(pattern.words)
                                                      : problem.find(pattern.words) != std::string::npos;
        if (fits) return pattern.reason;
    }
    return PlanReason::kOther;
}
