/*
 * Queues changes to the all-users list and runs them one at a time as pkexec subprocesses, without
 * blocking the main loop. A change enters at the back of gChanges; StartFront launches the front
 * one, and OnEnded takes it off, turns the exit status and the stderr text into an AllUsersResult
 * for the caller's callback, and calls StartFront again. gBusy and gChanges are plain globals
 * without a lock, so the calls belong on the main loop's thread.
 */
#include "AllUsersCommand.h"

#include <gio/gio.h>
#include <grp.h>
#include <unistd.h>

#include <libintl.h>

#include <deque>
#include <memory>

#define _(text) gettext(text)

namespace {

struct Change {
    std::vector<std::string> arguments;
    AllUsersDone done;
};

// Changes run one at a time, in the order asked: a change asked for while
// an earlier one waits for authorization runs once that one has ended.
std::deque<Change> gChanges;
bool gBusy = false;  // the first change is running

// Declared early because OnEnded and StartFront call each other.
void StartFront();

// The program that asks polkit: pkexec from PATH, or the one the tests name.
std::string PkexecProgram() {
    // An unset or empty variable falls through to the PATH search; an empty return value means
    // nothing was found there either.
    const char *chosen = g_getenv("LOGINITEMS_WINDOW_PKEXEC");
    if (chosen != nullptr && chosen[0] != '\0') return chosen;
    gchar *found = g_find_program_in_path("pkexec");
    std::string program = found != nullptr ? found : "";
    g_free(found);
    return program;
}

// Compares the process's own group ids with the named groups, so a membership granted during a
// session counts only from the next login.
bool InAdministratorGroup() {
    int count = getgroups(0, nullptr);
    if (count < 0) return false;
    // The spare slot keeps the buffer non-empty for a process without supplementary groups.
    std::vector<gid_t> groups(static_cast<size_t>(count) + 1);
    count = getgroups(count, groups.data());
    if (count < 0) return false;
    groups.resize(static_cast<size_t>(count));
    // getgroups need not include the effective group, so it is added; a duplicate only costs one
    // more comparison.
    groups.push_back(getegid());
    for (const char *name : {"sudo", "admin", "wheel"}) {
        struct group *entry = getgrnam(name);
        if (entry == nullptr) continue;
        for (gid_t gid : groups) {
            if (gid == entry->gr_gid) return true;
        }
    }
    return false;
}

// The async call's user data: allocated in StartFront, deleted by OnEnded. process is the
// reference g_subprocess_newv returned, which OnEnded drops.
struct Running {
    GSubprocess *process;
    AllUsersDone done;
};

// pkexec's own statuses: 126 when authorization was refused or the dialog
// dismissed, 127 when it could not authenticate.
constexpr int kNotAuthorized = 126;
constexpr int kNoAuthentication = 127;

void OnEnded(GObject *source, GAsyncResult *result, gpointer data) {
    std::unique_ptr<Running> running(static_cast<Running *>(data));
    // The queue is brought up to date before done runs, so a callback that asks for another change
    // can start it at once; the StartFront at the end then finds gBusy set and does nothing.
    gBusy = false;
    gChanges.pop_front();
    gchar *errors = nullptr;
    GError *error = nullptr;
    bool read = g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), result, nullptr, &errors, &error);
    // g_strstrip trims in place and returns the same pointer, so errors can still be freed once
    // the text is copied.
    std::string text = errors != nullptr ? g_strstrip(errors) : "";
    g_free(errors);
    if (!read) {
        running->done(AllUsersResult::kFailed, error->message);
        g_error_free(error);
    } else if (!g_subprocess_get_if_exited(running->process)) {
        running->done(AllUsersResult::kFailed, _("The change for all users ended abnormally."));
    } else {
        // Valid only for a process that exited by itself, hence the test for a signal's end before
        // it.
        int status = g_subprocess_get_exit_status(running->process);
        if (status == 0) {
            running->done(AllUsersResult::kDone, text);
        } else if (status == kNotAuthorized || status == kNoAuthentication) {
            running->done(AllUsersResult::kRefused,
                          _("Nothing was changed: changing the list for all users was not authorized."));
        } else {
            running->done(AllUsersResult::kFailed,
                          text.empty() ? std::string(_("The change for all users failed.")) : text);
        }
    }
    g_object_unref(running->process);
    StartFront();
}

// Starts the first change waiting, unless one is running; one that cannot
// start is answered and the next one tried.
void StartFront() {
    while (!gBusy && !gChanges.empty()) {
        const Change &change = gChanges.front();
        // The installed command, by the path the polkit action names.
        std::vector<std::string> words{PkexecProgram(), LOGINITEMS_WINDOW_BINDIR "/loginitems", "--all-users"};
        words.insert(words.end(), change.arguments.begin(), change.arguments.end());
        // argv only points into words, so words must stay unchanged until the process is started.
        // Each word reaches the program as it is, spaces included, as no shell splits it.
        std::vector<const gchar *> argv;
        for (const std::string &word : words) argv.push_back(word.c_str());
        argv.push_back(nullptr);
        GError *error = nullptr;
        GSubprocess *process = g_subprocess_newv(argv.data(),
                                                 static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_INHERIT |
                                                                               G_SUBPROCESS_FLAGS_STDOUT_SILENCE |
                                                                               G_SUBPROCESS_FLAGS_STDERR_PIPE),
                                                 &error);
        if (process != nullptr) {
            gBusy = true;
            g_subprocess_communicate_utf8_async(process, nullptr, nullptr, OnEnded,
                                                new Running{process, change.done});
            return;
        }
        // Copied out first, because pop_front destroys the Change that change refers to. It is
        // popped before done runs, so a change asked for by the callback does not meet the failed
        // one again.
        AllUsersDone done = change.done;
        std::string message = error->message;
        g_error_free(error);
        gChanges.pop_front();
        done(AllUsersResult::kFailed, message);
    }
}

}  // namespace

// Worked out at the first call and kept for the life of the process.
bool CanEditAllUsersList() {
    static const bool can = InAdministratorGroup() && !PkexecProgram().empty();
    return can;
}

// The option goes before "--" and the path after it, so a path that begins with a dash is not
// taken for an option: with eachUser, /opt/a gives add --each-user -- /opt/a.
std::vector<std::string> AllUsersAddArguments(const std::string &path, bool eachUser) {
    std::vector<std::string> arguments{"add"};
    if (eachUser) arguments.push_back("--each-user");
    arguments.insert(arguments.end(), {"--", path});
    return arguments;
}

std::vector<std::string> AllUsersRemoveArguments(const std::string &path) { return {"remove-path", "--", path}; }

std::vector<std::string> AllUsersHideArguments(const std::string &path, bool hide) {
    return {hide ? "hide" : "unhide", "--", path};
}

std::vector<std::string> AllUsersTurnOffArguments(const std::string &path, bool off) {
    return {off ? "disable" : "enable", "--", path};
}

// Arguments are copied into the queue, so the caller's vector may go away. If nothing is running
// and the process cannot be started, done is called before this returns.
void StartAllUsersCommand(const std::vector<std::string> &arguments, AllUsersDone done) {
    gChanges.push_back(Change{arguments, done});
    StartFront();
}
