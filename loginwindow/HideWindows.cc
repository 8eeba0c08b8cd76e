#include "HideWindows.h"

#include "WindowClient.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Login items show their first windows within seconds of starting; a window
// that comes much later is more likely one the user asked for.
constexpr std::chrono::seconds kWatchFor(60);
// How often the watcher reads the window manager's list of windows. It
// is not told of changes: the only news the server sends is of every
// change to any property of the root window, which a program may make
// thousands of times a second, and each would have to be read.
constexpr std::chrono::milliseconds kReadListEvery(150);
// How often it looks at every window again though the list is the same: a
// process may name itself on a window only after the window is listed, and
// nothing tells us when a process ends.
constexpr std::chrono::milliseconds kLookAgain(250);
// More windows than any desktop lists.
constexpr long kMostItems = 1 << 16;

int IgnoreXError(Display *, XErrorEvent *) {
    // Windows vanish while we read them; a BadWindow only means one did.
    return 0;
}

// Xlib calls exit() once this returns, which would run exit handlers that
// belong to the program we were forked from.
int LeaveWithTheServer(Display *) { _exit(0); }

// The 32-bit items of a property of the given type; nothing when the
// property is missing, of another type, or the window is gone.
std::optional<std::vector<unsigned long>> ReadItems(Display *display, Window window, Atom property, Atom type) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    std::optional<std::vector<unsigned long>> items;
    if (XGetWindowProperty(display, window, property, 0, kMostItems, False, type, &actualType, &format, &count,
                           &after, &data) == Success &&
        actualType == type && format == 32) {
        // Xlib hands 32-bit items over as longs, whatever the size of long.
        const unsigned long *values = reinterpret_cast<const unsigned long *>(data);
        items.emplace(values, values + count);
    }
    if (data != nullptr) XFree(data);
    return items;
}

// Why no watcher could do its work on this display, or "".
std::string DescribeMissingWindowManager(Display *display) {
    Window root = DefaultRootWindow(display);
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    auto named = ReadItems(display, root, check, XA_WINDOW);
    // A window manager that has quit can leave the root's property behind;
    // the window it names, which names itself back, goes with it.
    if (!named || named->size() != 1 || ReadItems(display, named->front(), check, XA_WINDOW) != named) {
        return "no EWMH window manager is running";
    }
    if (!ReadItems(display, root, XInternAtom(display, "_NET_CLIENT_LIST", False), XA_WINDOW)) {
        return "the window manager does not list its windows";
    }
    return "";
}

// A process that has ended is still found by kill() until its parent reaps
// it, and the launcher reaps none of the items it starts before it exits.
bool HasEnded(pid_t pid) {
    if (kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;  // gone this instant: kill() says so next time
    // The state follows the command name, which may itself hold ')'.
    size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) return false;
    char state = line[close + 2];
    return state == 'Z' || state == 'X';
}

// Host names compared as toolkits write them: some give the full name.
// ASCII case only, whatever the locale's character set.
std::string ShortHostName(std::string name) {
    name = name.substr(0, name.find('.'));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return name;
}

std::string ThisHost() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "";
    return ShortHostName(name);
}

// A process id on a window counts on the machine the window says it comes
// from; a window forwarded from elsewhere may carry the same number.
bool FromHost(Display *display, Window window, const std::string &host) {
    XTextProperty machine = {};
    if (host.empty() || XGetWMClientMachine(display, window, &machine) == 0) return true;
    bool same = machine.value != nullptr && machine.format == 8 &&
                ShortHostName(std::string(reinterpret_cast<const char *>(machine.value), machine.nitems)) == host;
    if (machine.value != nullptr) XFree(machine.value);
    return same;
}

// The WM_CLASS name and class of window; empty when it has none.
std::vector<std::string> WindowClass(Display *display, Window window) {
    XClassHint hint = {};
    if (XGetClassHint(display, window, &hint) == 0) return {};
    std::vector<std::string> names;
    for (char *text : {hint.res_name, hint.res_class}) {
        if (text != nullptr) names.push_back(text);
        if (text != nullptr) XFree(text);
    }
    return names;
}

const HiddenItem *ItemOfProcess(const std::vector<HiddenItem> &items, pid_t pid) {
    for (const HiddenItem &item : items) {
        if (item.pid == pid) return &item;
    }
    return nullptr;
}

// What the watcher knows of the display beyond what it reads each look.
struct WatchState {
    std::string host;  // this machine's short name
    // Every window there was at the first look, shown or not: the items
    // had started by then, so it holds all that were there before them.
    std::set<Window> before;
    // Whether the server says which process made each window; if so, the
    // answers so far (0: it could not tell). A window's maker never changes.
    bool serverNamesClients = false;
    std::map<Window, pid_t> clients;
    std::set<pid_t> live;     // items not known to have ended
    std::set<pid_t> matched;  // items one of whose windows was found
    // Each window is asked for once, so one the user brings back stays.
    std::set<Window> asked;
};

pid_t ClientOf(Display *display, Window window, WatchState *state) {
    if (!state->serverNamesClients) return 0;
    auto known = state->clients.find(window);
    if (known != state->clients.end()) return known->second;
    pid_t pid = ClientProcessOf(display, window);
    state->clients.emplace(window, pid);
    return pid;
}

// The item a window belongs to, or nullptr: by the process that made it,
// when the server can say; else by the process the window names; only when
// neither can be had, for a window that came after the watch began, by its
// class. A class is no proof of whose a window is.
const HiddenItem *OwnerOf(Display *display, Window window, const std::vector<HiddenItem> &items,
                          WatchState *state) {
    // What a window names may be wrong: a sandbox's own process ids, or
    // another program's window claiming an item's.
    pid_t client = ClientOf(display, window, state);
    if (client > 0) return ItemOfProcess(items, client);
    auto pid = ReadItems(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL);
    if (pid) {
        if (pid->size() != 1 || pid->front() > INT_MAX || !FromHost(display, window, state->host)) return nullptr;
        return ItemOfProcess(items, static_cast<pid_t>(pid->front()));
    }
    // The user's own windows of that class, there before the items started,
    // shown or withdrawn, are left alone.
    if (state->before.count(window) != 0) return nullptr;
    for (const std::string &name : WindowClass(display, window)) {
        for (const HiddenItem &item : items) {
            for (const std::string &wanted : item.windowClasses) {
                if (wanted == name) return &item;
            }
        }
    }
    return nullptr;
}

// One line for each item none of whose windows was hidden.
void ReportUnmatched(const std::vector<HiddenItem> &items, const std::set<pid_t> &matched,
                     const std::set<pid_t> &live, const std::string &name) {
    for (const HiddenItem &item : items) {
        if (matched.count(item.pid) != 0) continue;
        std::string why = live.count(item.pid) != 0
                              ? "none of its windows was found within " + std::to_string(kWatchFor.count()) +
                                    " seconds"
                              : "it ended before any of its windows was found";
        std::string line = name + ": could not hide " + item.shownPath + ": " + why + "\n";
        ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
        (void)ignored;
    }
}

// Every window on the display now: those the window manager lists, and
// the unmapped ones, which it no longer does.
std::set<Window> AllWindows(Display *display, const std::vector<unsigned long> &listed) {
    std::set<Window> all(listed.begin(), listed.end());
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
        all.insert(children, children + count);
    }
    if (children != nullptr) XFree(children);
    return all;
}

// One look at the listed windows: asks for each window of a live item not
// asked for yet to be iconified.
void HideItemsWindows(Display *display, const std::vector<unsigned long> &windows,
                      const std::vector<HiddenItem> &items, WatchState *state) {
    for (Window window : windows) {
        if (state->asked.count(window) != 0) continue;
        const HiddenItem *owner = OwnerOf(display, window, items, state);
        if (owner == nullptr || state->live.count(owner->pid) == 0) continue;
        XIconifyWindow(display, window, DefaultScreen(display));
        state->asked.insert(window);
        state->matched.insert(owner->pid);
    }
    XFlush(display);
    // The id of a window gone may be given to another client's window.
    std::erase_if(state->clients, [&](const auto &known) {
        return std::find(windows.begin(), windows.end(), known.first) == windows.end();
    });
}

void Watch(Display *display, const std::vector<HiddenItem> &items, const std::string &name) {
    Window root = DefaultRootWindow(display);
    Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
    WatchState state;
    state.host = ThisHost();
    state.serverNamesClients = ServerNamesClientProcesses(display);
    for (const HiddenItem &item : items) state.live.insert(item.pid);
    auto listed = [&] { return ReadItems(display, root, clientList, XA_WINDOW).value_or(std::vector<unsigned long>()); };
    std::vector<unsigned long> windows = listed();
    state.before = AllWindows(display, windows);
    auto end = std::chrono::steady_clock::now() + kWatchFor;
    std::optional<std::chrono::steady_clock::time_point> lookedAt;
    for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
        std::vector<unsigned long> current = listed();
        if (!lookedAt || current != windows || now - *lookedAt >= kLookAgain) {
            lookedAt = now;
            windows = std::move(current);
            std::erase_if(state.live, HasEnded);
            if (state.live.empty()) break;
            HideItemsWindows(display, windows, items, &state);
        }
        std::this_thread::sleep_until(std::min(now + kReadListEvery, end));
    }
    ReportUnmatched(items, state.matched, state.live, name);
}

void CloseDescriptorsFrom(int first) {
    if (close_range(static_cast<unsigned>(first), ~0U, 0) == 0) return;
    long most = sysconf(_SC_OPEN_MAX);
    for (long fd = first; fd < (most > 0 ? std::min(most, 1L << 16) : 1024); fd++) close(static_cast<int>(fd));
}

// The forked child. Nothing of the caller's may run here: it never returns,
// and leaves with _exit, so neither exit handlers nor a second flush of
// stdio buffers copied from the caller happen.
[[noreturn]] void RunWatcher(const std::string &displayName, const std::vector<HiddenItem> &items,
                             const std::string &name) {
    setsid();
    // The launcher's output may be a pipe that someone reads to its end;
    // holding it open would keep them waiting for as long as we watch.
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
    }
    CloseDescriptorsFrom(STDERR_FILENO + 1);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) std::signal(number, SIG_DFL);
    prctl(PR_SET_NAME, "loginitems-hide", 0, 0, 0);

    int status = 1;
    try {
        XSetErrorHandler(IgnoreXError);
        XSetIOErrorHandler(LeaveWithTheServer);
        Display *display = XOpenDisplay(displayName.c_str());
        if (display != nullptr) {
            Watch(display, items, name);
            XCloseDisplay(display);
            status = 0;
        }
    } catch (...) {
        // Out of memory: the windows show, and that is all.
    }
    _exit(status);
}

}  // namespace

bool StartHidingWindows(const std::vector<HiddenItem> &items, const std::string &name, std::string *error) {
    std::vector<HiddenItem> watched;
    // kill() takes 0 and below as groups of processes, never as one item.
    for (const HiddenItem &item : items) {
        if (item.pid > 0) watched.push_back(item);
    }
    if (watched.empty()) return true;
    auto fail = [error](const std::string &why) {
        *error = why;
        return false;
    };
    // Native Wayland windows are out of any X client's reach, and under
    // Xwayland the compositor need not honour the request.
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland != nullptr && wayland[0] != '\0') return fail("a Wayland session");
    const char *x11Display = std::getenv("DISPLAY");
    if (x11Display == nullptr || x11Display[0] == '\0') return fail("no X display");
    std::string displayName = x11Display;
    Display *display = XOpenDisplay(displayName.c_str());
    if (display == nullptr) return fail("the X display " + displayName + " cannot be opened");
    // A stale window-manager property names a window that is gone; the
    // default handler would end the caller over reading it.
    XErrorHandler previous = XSetErrorHandler(IgnoreXError);
    std::string problem = DescribeMissingWindowManager(display);
    // The watcher opens its own connection: one connection must not be
    // shared by two processes.
    XCloseDisplay(display);
    XSetErrorHandler(previous);
    if (!problem.empty()) return fail(problem);

    pid_t child = fork();
    if (child < 0) return fail(std::string("the window watcher cannot be started (") + std::strerror(errno) + ")");
    if (child == 0) RunWatcher(displayName, watched, name);
    return true;
}
