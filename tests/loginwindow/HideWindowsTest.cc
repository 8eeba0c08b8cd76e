// StartHidingWindows against a real X server: the windows of the listed
// processes end up iconified whether they were there before the watcher
// started or came later, while other windows and a window the user brought
// back stay shown; the watcher is a detached child that ends with the
// processes, zombies included; where hiding cannot work the call says why
// and starts nothing.
// Run by tests/support/xsession.py on a private display: with openbox, and the
// *WithoutWindowManager* cases on a display without one.
#include "HideWindows.h"

#include <gtest/gtest.h>
// After gtest, whose names None and Bool Xlib defines as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Far beyond what any step takes, and short of the watcher's own 60 s, so
// that a watcher that only gives up at its deadline is caught.
constexpr auto kDeadline = 30s;

bool WaitFor(const std::function<bool()> &done) {
    auto end = std::chrono::steady_clock::now() + kDeadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// The fields of /proc/PID/stat after the command name: state, parent, ...
std::vector<std::string> StatFields(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    size_t close = line.rfind(')');
    std::vector<std::string> fields;
    if (close == std::string::npos) return fields;
    std::string rest = line.substr(close + 1);
    for (size_t at = rest.find_first_not_of(' '); at != std::string::npos; at = rest.find_first_not_of(' ', at)) {
        size_t end = rest.find(' ', at);
        fields.push_back(rest.substr(at, end - at));
        at = end;
    }
    return fields;
}

std::set<pid_t> Children() {
    std::set<pid_t> children;
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        pid_t pid = std::stoi(name);
        std::vector<std::string> fields = StatFields(pid);
        if (fields.size() > 1 && std::stoi(fields[1]) == getpid()) children.insert(pid);
    }
    return children;
}

bool IsZombie(pid_t pid) {
    std::vector<std::string> fields = StatFields(pid);
    return !fields.empty() && fields[0] == "Z";
}

// The watcher's exit status, once it has ended, reaped here.
std::optional<int> WaitForExit(pid_t pid) {
    int status = 0;
    if (!WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; })) return std::nullopt;
    return status;
}

struct Started {
    std::string problem;
    std::vector<pid_t> forked;  // children the call left behind
};

// classes: the WM_CLASS names each item's windows may carry; none for
// cases about windows that name their process.
Started Start(const std::vector<pid_t> &pids, const std::vector<std::string> &classes = {}) {
    std::set<pid_t> before = Children();
    Started started;
    std::vector<HiddenItem> items;
    for (pid_t pid : pids) items.push_back({pid, classes, "item " + std::to_string(pid)});
    std::string error;
    started.problem = StartHidingWindows(items, "hide_windows_tests", &error) ? "" : error;
    for (pid_t child : Children()) {
        if (before.count(child) == 0) started.forked.push_back(child);
    }
    return started;
}

// One login item: HideWindowsShowWindow, opening windows when told.
class WindowProgram {
  public:
    // arguments: those of HideWindowsShowWindow
    explicit WindowProgram(std::vector<std::string> arguments = {}) {
        int commands[2];
        int replies[2];
        if (pipe2(commands, O_CLOEXEC) != 0 || pipe2(replies, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(commands[0], STDIN_FILENO);
            dup2(replies[1], STDOUT_FILENO);
            std::vector<char *> argv = {const_cast<char *>(SHOW_WINDOW_PROGRAM)};
            for (std::string &argument : arguments) argv.push_back(argument.data());
            argv.push_back(nullptr);
            execv(SHOW_WINDOW_PROGRAM, argv.data());
            _exit(127);
        }
        close(commands[0]);
        close(replies[1]);
        commands_ = commands[1];
        replies_ = fdopen(replies[0], "r");
    }
    WindowProgram(const WindowProgram &) = delete;
    WindowProgram &operator=(const WindowProgram &) = delete;
    ~WindowProgram() {
        if (pid_ > 0 && !reaped_) kill(pid_, SIGKILL);
        End();
        Reap();
        if (replies_ != nullptr) std::fclose(replies_);
    }

    pid_t pid() const { return pid_; }

    // The new window's id, once it has been mapped; 0 if the program failed.
    Window Open() { return Tell('o'); }
    // Withdraws the last window opened, or maps it again.
    Window Withdraw() { return Tell('w'); }
    Window MapAgain() { return Tell('m'); }

    // Ends the program without reaping it: a zombie, as the launcher's
    // items are until it exits.
    void End() {
        if (commands_ >= 0) close(commands_);
        commands_ = -1;
    }

    void Reap() {
        if (pid_ > 0 && !reaped_) waitpid(pid_, nullptr, 0);
        reaped_ = true;
    }

  private:
    Window Tell(char command) {
        char line[64];
        if (commands_ < 0 || write(commands_, &command, 1) != 1 ||
            std::fgets(line, sizeof line, replies_) == nullptr) {
            ADD_FAILURE() << "the window program did not do '" << command << "'";
            return 0;
        }
        return std::strtoul(line, nullptr, 10);
    }

    pid_t pid_ = -1;
    int commands_ = -1;
    FILE *replies_ = nullptr;
    bool reaped_ = false;
};

// The test's own connection, to read window states as a pager would.
class XConnection {
  public:
    XConnection() : display_(XOpenDisplay(nullptr)) {}
    XConnection(const XConnection &) = delete;
    XConnection &operator=(const XConnection &) = delete;
    ~XConnection() {
        if (display_ != nullptr) XCloseDisplay(display_);
    }

    Display *get() const { return display_; }
    Window root() const { return DefaultRootWindow(display_); }
    Atom Intern(const char *name) const { return XInternAtom(display_, name, False); }

    std::vector<unsigned long> Items(Window window, const char *property, Atom type) const {
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char *data = nullptr;
        std::vector<unsigned long> items;
        if (XGetWindowProperty(display_, window, Intern(property), 0, 1024, False, type, &actualType, &format,
                               &count, &after, &data) == Success &&
            actualType == type && format == 32) {
            const unsigned long *values = reinterpret_cast<const unsigned long *>(data);
            items.assign(values, values + count);
        }
        if (data != nullptr) XFree(data);
        return items;
    }

    void SetItems(Window window, const char *property, Atom type, const std::vector<unsigned long> &items) {
        XChangeProperty(display_, window, Intern(property), type, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(items.data()), static_cast<int>(items.size()));
        XSync(display_, False);
    }

    // WM_STATE as the window manager keeps it; -1 when it keeps none.
    long WmState(Window window) const {
        std::vector<unsigned long> state = Items(window, "WM_STATE", Intern("WM_STATE"));
        return state.empty() ? -1 : static_cast<long>(state[0]);
    }

    bool Iconic(Window window) const {
        std::vector<unsigned long> states = Items(window, "_NET_WM_STATE", XA_ATOM);
        bool hidden = false;
        for (unsigned long state : states) hidden = hidden || state == Intern("_NET_WM_STATE_HIDDEN");
        return WmState(window) == IconicState && hidden;
    }

    bool Shown(Window window) const {
        XWindowAttributes attributes;
        return WmState(window) == NormalState && XGetWindowAttributes(display_, window, &attributes) != 0 &&
               attributes.map_state == IsViewable;
    }

    bool Listed(Window window) const {
        std::vector<unsigned long> windows = Items(root(), "_NET_CLIENT_LIST", XA_WINDOW);
        return std::find(windows.begin(), windows.end(), window) != windows.end();
    }

    bool HasExtension(const char *name) const {
        int opcode = 0;
        int event = 0;
        int error = 0;
        return XQueryExtension(display_, name, &opcode, &event, &error) != 0;
    }

    // What a taskbar does when the user picks the window.
    void Activate(Window window) {
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = Intern("_NET_ACTIVE_WINDOW");
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;  // asked for by the user
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(display_);
    }

  private:
    Display *display_;
};

class ScopedEnvironment {
  public:
    // value nullptr: unset
    ScopedEnvironment(const char *name, const char *value) : name_(name) {
        const char *old = std::getenv(name);
        if (old != nullptr) old_ = old;
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;
    ~ScopedEnvironment() {
        if (old_) {
            setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }

  private:
    std::string name_;
    std::optional<std::string> old_;
};

class HideWindowsTest : public testing::Test {
  protected:
    void SetUp() override { ASSERT_NE(x.get(), nullptr) << "no X display; run under tests/support/xsession.py"; }

    // Starts hiding and returns the watcher.
    pid_t StartWatcher(const std::vector<pid_t> &pids, const std::vector<std::string> &classes = {}) {
        Started started = Start(pids, classes);
        EXPECT_EQ(started.problem, "");
        EXPECT_EQ(started.forked.size(), 1u);
        return started.forked.empty() ? -1 : started.forked[0];
    }

    void ExpectCleanExit(pid_t watcher) {
        std::optional<int> status = WaitForExit(watcher);
        ASSERT_TRUE(status) << "the watcher is still running after its processes ended";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
    }

    XConnection x;
};

// Which windows of the listed process exist when the watcher starts.
struct WhenCase {
    const char *name;
    int before;  // opened and managed before the call
    int after;   // opened two seconds after it
};

void PrintTo(const WhenCase &c, std::ostream *out) { *out << c.name; }

class HideWindowsWhenTest : public HideWindowsTest, public testing::WithParamInterface<WhenCase> {};

TEST_P(HideWindowsWhenTest, HidesTheListedProcessesWindowsOnly) {
    const WhenCase &c = GetParam();
    WindowProgram item;
    WindowProgram other;  // not listed
    // Not listed either: its windows name the listed process's id, but say
    // they come from another machine, as a window forwarded from there may.
    WindowProgram remote({"--pid", std::to_string(item.pid()), "elsewhere.example"});
    // Shown before the call, so the watcher's first look already meets them.
    Window otherWindow = other.Open();
    Window remoteWindow = remote.Open();
    std::vector<Window> itemWindows;
    for (int i = 0; i < c.before; i++) itemWindows.push_back(item.Open());
    for (Window window : itemWindows) ASSERT_TRUE(WaitFor([&] { return x.Shown(window); }));
    ASSERT_TRUE(WaitFor([&] { return x.Shown(otherWindow) && x.Shown(remoteWindow); }));

    pid_t watcher = StartWatcher({item.pid()});
    if (c.after > 0) std::this_thread::sleep_for(2s);
    for (int i = 0; i < c.after; i++) itemWindows.push_back(item.Open());

    for (Window window : itemWindows) {
        EXPECT_TRUE(WaitFor([&] { return x.Iconic(window); })) << "window " << window;
    }
    EXPECT_TRUE(x.Shown(otherWindow));
    EXPECT_TRUE(x.Shown(remoteWindow));
    item.End();
    item.Reap();
    ExpectCleanExit(watcher);
    EXPECT_TRUE(x.Shown(otherWindow));
    EXPECT_TRUE(x.Shown(remoteWindow));
}

INSTANTIATE_TEST_SUITE_P(Windows, HideWindowsWhenTest,
                         testing::Values(WhenCase{"AlreadyShown", 2, 0}, WhenCase{"ShownTwoSecondsLater", 0, 2},
                                         WhenCase{"OneBeforeOneAfter", 1, 1}),
                         [](const testing::TestParamInfo<WhenCase> &info) { return std::string(info.param.name); });

TEST_F(HideWindowsTest, LeavesAWindowTheUserBroughtBack) {
    WindowProgram item;
    Window first = item.Open();
    pid_t watcher = StartWatcher({item.pid()});
    ASSERT_TRUE(WaitFor([&] { return x.Iconic(first); }));
    x.Activate(first);
    ASSERT_TRUE(WaitFor([&] { return x.Shown(first); }));
    // Once this one is hidden, the watcher has looked at the list again
    // since the first came back.
    Window second = item.Open();
    ASSERT_TRUE(WaitFor([&] { return x.Iconic(second); }));
    EXPECT_TRUE(x.Shown(first));
    item.End();
    item.Reap();
    ExpectCleanExit(watcher);
}

// Windows that name no process, all of the item's class: the item's own,
// another program's, and one the user had open and withdrawn before the
// items started. Run on a server that tells each window's client process
// (X-Resource); on one that does not, where only the class is left; and
// from a process-id namespace of its own (HIDE_WINDOWS_TEST_OTHER_PIDS set),
// where the ids the server tells mean nothing, so only the class is left.
TEST_F(HideWindowsTest, WindowsNamingNoProcessAreMatchedByTheirClientThenByClass) {
    const std::string kClass = "hide-windows-test";
    const bool serverKnowsClients =
        x.HasExtension("X-Resource") && std::getenv("HIDE_WINDOWS_TEST_OTHER_PIDS") == nullptr;
    WindowProgram item({"--class", kClass});
    WindowProgram other({"--class", kClass});
    WindowProgram user({"--class", kClass});
    WindowProgram marker;  // listed too; its windows name it
    Window withdrawn = user.Open();
    ASSERT_TRUE(WaitFor([&] { return x.Shown(withdrawn); }));
    user.Withdraw();
    ASSERT_TRUE(WaitFor([&] { return !x.Listed(withdrawn); }));

    pid_t watcher = StartWatcher({item.pid(), marker.pid()}, {kClass});
    // Once this one is hidden the watcher has had its first look, and the
    // windows that follow came after the items started.
    Window named = marker.Open();
    ASSERT_TRUE(WaitFor([&] { return x.Iconic(named); }));
    Window first = item.Open();
    EXPECT_TRUE(WaitFor([&] { return x.Iconic(first); }));
    user.MapAgain();
    Window others = other.Open();
    // The window manager lists windows in the order they map, and the
    // watcher takes them in that order: by the time this one is hidden,
    // the two before it have been decided on.
    Window second = item.Open();
    EXPECT_TRUE(WaitFor([&] { return x.Iconic(second); }));
    std::this_thread::sleep_for(1s);  // every chance to get them wrong
    EXPECT_TRUE(x.Shown(withdrawn)) << "a window that was there before the items started";
    if (serverKnowsClients) {
        EXPECT_TRUE(x.Shown(others)) << "another program's window of the item's class";
    }
    item.End();
    item.Reap();
    marker.End();
    marker.Reap();
    ExpectCleanExit(watcher);
}

// Clock ticks of processor time the process has used, user and system.
long CpuTicks(pid_t pid) {
    std::vector<std::string> fields = StatFields(pid);
    // utime and stime, fields 14 and 15 of the line; these start at 3.
    return fields.size() > 12 ? std::stol(fields[11]) + std::stol(fields[12]) : -1;
}

// Each change to a root-window property wakes every client that listens
// there; the watcher must not look through all windows again for each.
TEST_F(HideWindowsTest, ARootPropertyRewrittenWithoutPauseCostsTheWatcherLittle) {
    WindowProgram item({"--flood"});
    pid_t watcher = StartWatcher({item.pid()});
    std::this_thread::sleep_for(4s);
    // A window that maps during the burst is still found.
    Window window = item.Open();
    EXPECT_TRUE(WaitFor([&] { return x.Iconic(window); }));
    long used = CpuTicks(watcher);
    ASSERT_GE(used, 0);
    // At most a quarter of a second of processor time in those four
    // seconds and more: a few passes a second cost far less, one pass for
    // each change (thousands a second) far more.
    EXPECT_LT(static_cast<double>(used) / static_cast<double>(sysconf(_SC_CLK_TCK)), 0.25);
    item.End();
    item.Reap();
    ExpectCleanExit(watcher);
}

TEST_F(HideWindowsTest, EndsWhenTheProcessesHaveEndedUnreaped) {
    WindowProgram first;
    WindowProgram second;
    pid_t watcher = StartWatcher({first.pid(), second.pid()});
    first.End();
    ASSERT_TRUE(WaitFor([&] { return IsZombie(first.pid()); }));
    second.End();
    second.Reap();
    ExpectCleanExit(watcher);
}

TEST_F(HideWindowsTest, TheWatcherIsDetached) {
    WindowProgram item;
    // A pipe of the caller's, such as the one a shell reads the launcher's
    // output from; the watcher must not keep it open.
    int held[2];
    ASSERT_EQ(pipe(held), 0);
    pid_t watcher = StartWatcher({item.pid()});
    close(held[1]);
    std::string fds = "/proc/" + std::to_string(watcher) + "/fd/";
    auto readsNull = [&](int fd) {
        std::error_code error;
        return std::filesystem::read_symlink(fds + std::to_string(fd), error) == "/dev/null";
    };
    struct stat ours;
    struct stat theirs;
    ASSERT_EQ(fstat(STDERR_FILENO, &ours), 0);
    EXPECT_TRUE(WaitFor([&] { return getsid(watcher) == watcher; })) << "not in a session of its own";
    EXPECT_TRUE(WaitFor([&] { return readsNull(STDIN_FILENO) && readsNull(STDOUT_FILENO); }));
    EXPECT_TRUE(stat((fds + "2").c_str(), &theirs) == 0 && theirs.st_dev == ours.st_dev &&
                theirs.st_ino == ours.st_ino)
        << "its errors do not go where the caller's go";
    EXPECT_TRUE(WaitFor([&] {
        pollfd end = {held[0], POLLIN, 0};
        return poll(&end, 1, 0) == 1 && (end.revents & POLLHUP) != 0;
    })) << "the watcher holds the caller's pipe open";
    close(held[0]);
    item.End();
    item.Reap();
    ExpectCleanExit(watcher);
}

TEST_F(HideWindowsTest, NothingToWatchStartsNothing) {
    for (const std::vector<pid_t> &pids : {std::vector<pid_t>{}, std::vector<pid_t>{0, -1}}) {
        Started started = Start(pids);
        EXPECT_EQ(started.problem, "") << pids.size() << " ids";
        EXPECT_EQ(started.forked.size(), 0u) << pids.size() << " ids";
    }
}

// A display name no server answers to.
std::string UnusedDisplay() {
    int number = 9000;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) number++;
    return ":" + std::to_string(number);
}

struct RefusalCase {
    const char *name;
    const char *variable;
    const char *value;  // nullptr: unset; "UNUSED": a display no server answers to
    const char *problem;  // "UNUSED" stands for that display's name
};

void PrintTo(const RefusalCase &c, std::ostream *out) { *out << c.name; }

class HideWindowsRefusalTest : public HideWindowsTest, public testing::WithParamInterface<RefusalCase> {};

// Each case would otherwise work: the display given by xsession.py has a
// window manager.
TEST_P(HideWindowsRefusalTest, SaysWhyAndStartsNothing) {
    const RefusalCase &c = GetParam();
    std::string unused = UnusedDisplay();
    auto resolve = [&](std::string text) {
        size_t at = text.find("UNUSED");
        return at == std::string::npos ? text : text.replace(at, 6, unused);
    };
    WindowProgram item;
    std::string value = c.value != nullptr ? resolve(c.value) : "";
    ScopedEnvironment environment(c.variable, c.value != nullptr ? value.c_str() : nullptr);
    Started started = Start({item.pid()});
    EXPECT_EQ(started.problem, resolve(c.problem));
    EXPECT_EQ(started.forked.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, HideWindowsRefusalTest,
    testing::Values(RefusalCase{"WaylandSession", "WAYLAND_DISPLAY", "wayland-0", "a Wayland session"},
                    RefusalCase{"NoDisplay", "DISPLAY", nullptr, "no X display"},
                    RefusalCase{"EmptyDisplay", "DISPLAY", "", "no X display"},
                    RefusalCase{"DisplayWithoutServer", "DISPLAY", "UNUSED", "the X display UNUSED cannot be opened"}),
    [](const testing::TestParamInfo<RefusalCase> &info) { return std::string(info.param.name); });

// What the root window says about a window manager, faked by the test on a
// display that has none.
enum class Check { kNone, kWindowGone, kWindowNamesNothing, kValid };

struct ManagerCase {
    const char *name;
    Check check;
    bool clientList;  // an empty _NET_CLIENT_LIST on the root
    const char *problem;
};

void PrintTo(const ManagerCase &c, std::ostream *out) { *out << c.name; }

class HideWindowsWithoutWindowManagerTest : public HideWindowsTest,
                                            public testing::WithParamInterface<ManagerCase> {
  protected:
    void TearDown() override {
        XDeleteProperty(x.get(), x.root(), x.Intern("_NET_SUPPORTING_WM_CHECK"));
        XDeleteProperty(x.get(), x.root(), x.Intern("_NET_CLIENT_LIST"));
        if (checkWindow_ != 0) XDestroyWindow(x.get(), checkWindow_);
        XSync(x.get(), False);
    }

    void FakeManager(Check check, bool clientList) {
        if (check != Check::kNone) {
            checkWindow_ = XCreateSimpleWindow(x.get(), x.root(), 0, 0, 1, 1, 0, 0, 0);
            if (check != Check::kWindowNamesNothing) {
                x.SetItems(checkWindow_, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, {checkWindow_});
            }
            x.SetItems(x.root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, {checkWindow_});
            if (check == Check::kWindowGone) {
                XDestroyWindow(x.get(), checkWindow_);
                checkWindow_ = 0;
            }
        }
        if (clientList) x.SetItems(x.root(), "_NET_CLIENT_LIST", XA_WINDOW, {});
        XSync(x.get(), False);
    }

    Window checkWindow_ = 0;
};

TEST_P(HideWindowsWithoutWindowManagerTest, StartsOnlyWithAWindowManagerThatListsWindows) {
    const ManagerCase &c = GetParam();
    ASSERT_TRUE(x.Items(x.root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty()) << "a window manager is running";
    FakeManager(c.check, c.clientList);
    WindowProgram item;
    Started started = Start({item.pid()});
    EXPECT_EQ(started.problem, c.problem);
    EXPECT_EQ(started.forked.size(), c.problem[0] == '\0' ? 1u : 0u);
    item.End();
    item.Reap();
    for (pid_t watcher : started.forked) ExpectCleanExit(watcher);
}

INSTANTIATE_TEST_SUITE_P(
    RootProperties, HideWindowsWithoutWindowManagerTest,
    testing::Values(
        ManagerCase{"NothingOnTheRoot", Check::kNone, false, "no EWMH window manager is running"},
        ManagerCase{"OnlyAClientList", Check::kNone, true, "no EWMH window manager is running"},
        ManagerCase{"CheckWindowGone", Check::kWindowGone, true, "no EWMH window manager is running"},
        ManagerCase{"CheckWindowNamesNothing", Check::kWindowNamesNothing, true, "no EWMH window manager is running"},
        ManagerCase{"NoClientList", Check::kValid, false, "the window manager does not list its windows"},
        ManagerCase{"CheckAndAnEmptyClientList", Check::kValid, true, ""}),
    [](const testing::TestParamInfo<ManagerCase> &info) { return std::string(info.param.name); });

}  // namespace
