#include "HideWindows.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Login items show their first windows within seconds of starting; a window
// that comes much later is more likely one the user asked for.
constexpr std::chrono::seconds kWatchFor(60);
// How often the watcher looks again without being told of a change: a
// process may name itself on a window only after the window is listed, and
// nothing tells us when a process ends.
constexpr int kLookAgainMilliseconds = 250;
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

// The item a window belongs to, or nullptr: by the process it names, or,
// for a window naming none that came after the watch began, by its class.
const HiddenItem *OwnerOf(Display *display, Window window, const std::vector<HiddenItem> &items,
                          const std::set<Window> &before, const std::string &host) {
    auto pid = ReadItems(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL);
    if (pid) {
        if (pid->size() != 1 || pid->front() > INT_MAX || !FromHost(display, window, host)) return nullptr;
        for (const HiddenItem &item : items) {
            if (item.pid == static_cast<pid_t>(pid->front())) return &item;
        }
        return nullptr;
    }
    // A class is no proof of whose a window is: the user's own windows of
    // that class, open before the items started, are left alone.
    if (before.count(window) != 0) return nullptr;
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

void Watch(Display *display, const std::vector<HiddenItem> &items, const std::string &name) {
    Window root = DefaultRootWindow(display);
    Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
    std::string host = ThisHost();
    std::set<pid_t> live, matched;
    for (const HiddenItem &item : items) live.insert(item.pid);
    // Before the first look, so that no change after it goes unseen.
    XSelectInput(display, root, PropertyChangeMask);
    auto listed = [&] { return ReadItems(display, root, clientList, XA_WINDOW).value_or(std::vector<unsigned long>()); };
    std::vector<unsigned long> first = listed();
    const std::set<Window> before(first.begin(), first.end());
    // Each window is asked for once, so one the user brings back stays.
    std::set<Window> asked;
    auto end = std::chrono::steady_clock::now() + kWatchFor;
    for (;;) {
        std::erase_if(live, HasEnded);
        if (live.empty()) break;
        for (Window window : listed()) {
            if (asked.count(window) != 0) continue;
            const HiddenItem *owner = OwnerOf(display, window, items, before, host);
            if (owner == nullptr || live.count(owner->pid) == 0) continue;
            XIconifyWindow(display, window, DefaultScreen(display));
            asked.insert(window);
            matched.insert(owner->pid);
        }
        XFlush(display);
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        // Events read in during the look are already queued; the socket
        // would not wake us for them.
        if (XQLength(display) == 0) {
            pollfd connection = {ConnectionNumber(display), POLLIN, 0};
            poll(&connection, 1, static_cast<int>(std::min<long>(left.count(), kLookAgainMilliseconds)));
        }
        // Any change is a reason to look again, which the loop does anyway.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
        }
    }
    ReportUnmatched(items, matched, live, name);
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

std::string StartHidingWindows(const std::vector<HiddenItem> &items, const std::string &name) {
    std::vector<HiddenItem> watched;
    // kill() takes 0 and below as groups of processes, never as one item.
    for (const HiddenItem &item : items) {
        if (item.pid > 0) watched.push_back(item);
    }
    if (watched.empty()) return "";
    // Native Wayland windows are out of any X client's reach, and under
    // Xwayland the compositor need not honour the request.
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland != nullptr && wayland[0] != '\0') return "a Wayland session";
    const char *x11Display = std::getenv("DISPLAY");
    if (x11Display == nullptr || x11Display[0] == '\0') return "no X display";
    std::string displayName = x11Display;
    Display *display = XOpenDisplay(displayName.c_str());
    if (display == nullptr) return "the X display " + displayName + " cannot be opened";
    // A stale window-manager property names a window that is gone; the
    // default handler would end the caller over reading it.
    XErrorHandler previous = XSetErrorHandler(IgnoreXError);
    std::string problem = DescribeMissingWindowManager(display);
    // The watcher opens its own connection: one connection must not be
    // shared by two processes.
    XCloseDisplay(display);
    XSetErrorHandler(previous);
    if (!problem.empty()) return problem;

    pid_t child = fork();
    if (child < 0) return std::string("the window watcher cannot be started (") + std::strerror(errno) + ")";
    if (child == 0) RunWatcher(displayName, watched, name);
    return "";
}
