#include "DesktopItem.h"

#include "ArgumentLimits.h"
#include "AutostartRules.h"
#include "FreeDescriptors.h"
#include "GLibOwned.h"
#include "LoginWindowProgram.h"
#include "ProgramFile.h"
#include "ReadItemFile.h"
#include "ShownText.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <gio/gdesktopappinfo.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Real entries are a few kilobytes; this keeps a stray file from being read
// whole.
constexpr size_t kMaxEntryBytes = 1024 * 1024;

// What GLib opens on its first use (its module folder and cache, then the
// descriptor its main context keeps), with room to spare.
constexpr int kDescriptorsForGLib = 4;

// The terminals GLib (2.74) looks for, in its order, when an entry says
// Terminal=true, each with the option that makes it run the words after it.
// Known here so that the dry run can say which one, or that there is none,
// and so that the entry starts in it as GLib would start it.
struct Terminal {
    const char *name;
    const char *option;
};
const Terminal kTerminals[] = {{"gnome-terminal", "--"}, {"mate-terminal", "-x"}, {"xfce4-terminal", "-x"},
                               {"kgx", "-e"},            {"tilix", "-e"},         {"konsole", "-e"},
                               {"nxterm", "-e"},         {"color-xterm", "-e"},   {"rxvt", "-e"},
                               {"dtterm", "-e"},         {"xterm", "-e"}};

struct KeyFileFreer {
    void operator()(GKeyFile *file) const { g_key_file_free(file); }
};
struct ObjectReleaser {
    void operator()(GDesktopAppInfo *entry) const { g_object_unref(entry); }
};

// Takes the message of an error GLib handed over, and frees it.
std::string Message(GError *error) {
    std::string text = error != nullptr ? ShownText(error->message) : "no reason given";
    if (error != nullptr) g_error_free(error);
    return text;
}

std::string KeyString(GKeyFile *file, const char *key) {
    GText value(g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, key, nullptr));
    return value ? value.get() : "";
}

// The program name stands for, by its full path as PATH finds it, or "".
std::string ProgramInPath(const std::string &name) {
    GText found(g_find_program_in_path(name.c_str()));
    return found ? found.get() : "";
}

// The entry reaches GLib as bytes we read (a path handed to GLib could be
// swapped for a FIFO after our look and hang the login), so GLib never
// learns its file name; %k, the entry's location, is put in here as GLib
// would: shell-quoted in place, its '%' doubled for GLib's own pass.
std::string WithLocation(const std::string &exec, const std::string &path) {
    GText quoted(g_shell_quote(path.c_str()));
    std::string location;
    for (const char *c = quoted.get(); *c != '\0'; c++) location += *c == '%' ? "%%" : std::string(1, *c);
    std::string out;
    for (size_t i = 0; i < exec.size(); i++) {
        if (exec[i] == '%' && i + 1 < exec.size()) {
            out += exec[i + 1] == 'k' ? location : exec.substr(i, 2);
            i++;
        } else {
            out += exec[i];
        }
    }
    return out;
}

// The icon as GLib gives it to %i: a theme name (".png" and the like
// already cut off by GLib) or a file's path.
std::string IconText(GDesktopAppInfo *entry) {
    GIcon *icon = g_app_info_get_icon(G_APP_INFO(entry));
    if (icon != nullptr && G_IS_THEMED_ICON(icon)) {
        const char *const *names = g_themed_icon_get_names(G_THEMED_ICON(icon));
        return names != nullptr && names[0] != nullptr ? names[0] : "";
    }
    if (icon != nullptr && G_IS_FILE_ICON(icon)) {
        GText path(g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon))));
        return path ? path.get() : "";
    }
    return "";
}

std::string Quoted(const std::string &text) {
    GText quoted(g_shell_quote(text.c_str()));
    return quoted.get();
}

// Splits an Exec line into its words as GLib does, without a shell (one
// word at least).
[[nodiscard]] bool SplitExecLine(const std::string &line, std::vector<std::string> *words, std::string *error) {
    int count = 0;
    char **split = nullptr;
    GError *failure = nullptr;
    if (!g_shell_parse_argv(line.c_str(), &count, &split, &failure)) {
        *error = "its Exec line cannot be split (" + Message(failure) + ")";
        return false;
    }
    std::unique_ptr<char *, StrvFreer> owned(split);
    words->assign(split, split + count);
    return true;
}

// The words GLib runs for exec with no files to open: its launch does not
// tell them, so the dry run shows them by the same steps. Each field code is
// put in shell-quoted where it stands (%% a '%', %i "--icon ICON", %c the
// name) or dropped (files, URLs and unknown codes); a lone '%' at the end
// stays; then the line is split as GLib splits it, without a shell.
[[nodiscard]] bool ExpandExec(GDesktopAppInfo *entry, const std::string &exec, std::vector<std::string> *words,
                              std::string *error) {
    std::string line;
    for (size_t i = 0; i < exec.size(); i++) {
        if (exec[i] != '%' || i + 1 == exec.size()) {
            line += exec[i];
            continue;
        }
        char code = exec[++i];
        if (code == '%') {
            line += '%';
        } else if (code == 'i') {
            std::string icon = IconText(entry);
            if (!icon.empty()) line += "--icon " + Quoted(icon);
        } else if (code == 'c') {
            GText name(g_desktop_app_info_get_locale_string(entry, G_KEY_FILE_DESKTOP_KEY_NAME));
            if (name) line += Quoted(name.get());
        }
    }
    return SplitExecLine(line, words, error);
}

// Checks that program, the first word of an Exec line, names something to
// run.
[[nodiscard]] bool CheckProgram(const std::string &program, std::string *error) {
    if (program.empty()) {
        *error = "its Exec line names an empty program";
        return false;
    }
    // "bin/x" would depend on the folder the login window happens to run in.
    if (program[0] != '/' && program.find('/') != std::string::npos) {
        *error = "its Exec line names the program by a relative path";
        return false;
    }
    if (ProgramInPath(program).empty()) {
        *error = "its program " + ShownPath(program) +
                 (program[0] == '/' ? " is not an executable file" : " is not found in PATH");
        return false;
    }
    return true;
}

// What GLib would refuse without a word, said here: TryExec, and an Exec
// line (as GLib is handed it) whose program cannot be found.
[[nodiscard]] bool CheckExec(GKeyFile *file, const std::string &exec, std::string *error) {
    std::string tryExec = KeyString(file, G_KEY_FILE_DESKTOP_KEY_TRY_EXEC);
    if (!tryExec.empty() && ProgramInPath(tryExec).empty()) {
        *error = "its TryExec program " + ShownPath(tryExec) + " is not installed";
        return false;
    }
    if (exec.empty()) {
        *error = "it has no Exec line";
        return false;
    }
    std::vector<std::string> words;
    return CheckExecLineSize(exec, error) && SplitExecLine(exec, &words, error) && CheckProgram(words[0], error);
}

// The first terminal of GLib's list that is installed, its full path and
// option, or false.
bool FindTerminal(std::string *terminal, std::string *option) {
    for (const Terminal &known : kTerminals) {
        *terminal = ProgramInPath(known.name);
        *option = known.option;
        if (!terminal->empty()) return true;
    }
    terminal->clear();
    option->clear();
    return false;
}

std::string CurrentDesktop() {
    const char *desktop = std::getenv("XDG_CURRENT_DESKTOP");
    return desktop != nullptr && desktop[0] != '\0' ? ShownText(desktop) : "not set";
}

// Checks that the entry GLib loaded starts here, and fills in the folder
// (held open, as checked) and terminal of plan.
[[nodiscard]] bool CheckEntryStartsHere(GDesktopAppInfo *entry, const ItemOwners &owners, LaunchPlan *plan,
                                        std::string *error) {
    if (g_desktop_app_info_get_is_hidden(entry)) {
        *error = "it is marked Hidden=true";
        return false;
    }
    if (!g_desktop_app_info_get_show_in(entry, nullptr)) {
        *error = "it is not for this desktop (OnlyShowIn/NotShowIn; XDG_CURRENT_DESKTOP is " + CurrentDesktop() + ")";
        return false;
    }
    GText folder(g_desktop_app_info_get_string(entry, G_KEY_FILE_DESKTOP_KEY_PATH));
    if (folder && folder.get()[0] != '\0') {
        // The program runs in it and may read whatever it finds there.
        OpenedFile opened;
        if (!OpenItemFile(folder.get(), owners, false, &opened, error)) {
            *error = "its Path folder " + ShownPath(folder.get()) + ": " +
                     (opened.failure == ENOENT ? std::string(std::strerror(ENOENT)) : *error);
            return false;
        }
        if (!S_ISDIR(opened.st.st_mode)) {
            *error = "its Path " + ShownPath(folder.get()) + " is not a folder";
            return false;
        }
        plan->folder = folder.get();
        plan->folderDescriptor = std::move(opened.fd);
    }
    if (g_desktop_app_info_get_boolean(entry, G_KEY_FILE_DESKTOP_KEY_TERMINAL) &&
        !FindTerminal(&plan->terminal, &plan->terminalOption)) {
        *error = "it runs in a terminal (Terminal=true) and no terminal is installed (xterm, "
                 "gnome-terminal, konsole, ...)";
        return false;
    }
    return true;
}

// The file or folder a word names, when we can know it: a full path, or the
// value of NAME=/full/path (as env takes BASH_ENV=...), there or not.
std::string NamedFile(const std::string &word) {
    size_t equals = word.find('=');
    std::string named = !word.empty() && word[0] == '/'                            ? word
                        : equals != std::string::npos && equals + 1 < word.size() ? word.substr(equals + 1)
                                                                                   : "";
    return !named.empty() && named[0] == '/' ? named : "";
}

// The files the words after the program name (a script an interpreter
// runs, a file env points a shell at, the program env runs) decide what
// runs as much as the program does: each must pass owners' rule, and not be
// the login window. One not there yet passes only where nobody else can put
// it before the login starts the entry (OpenNamedFile).
[[nodiscard]] bool CheckNamedFiles(const std::vector<std::string> &words, const ItemOwners &owners,
                                   std::string *error) {
    for (size_t i = 1; i < words.size(); i++) {
        std::string named = NamedFile(words[i]);
        if (named.empty()) continue;
        OpenedFile opened;
        if (!OpenNamedFile(named, owners, &opened, error) || (opened.fd && !CheckNotLoginWindow(opened.st, error))) {
            *error = "its Exec line names " + ShownPath(named) + ", and " + *error;
            return false;
        }
    }
    return true;
}

// Opens and checks the program that runs first (the entry's own, or the
// terminal it runs in), keeping it in plan->program.
[[nodiscard]] bool OpenFirstProgram(const std::string &program, const ItemOwners &owners, LaunchPlan *plan,
                                    std::string *error) {
    OpenedFile opened;
    std::string first = plan->terminal.empty() ? program : plan->terminal;
    if (!plan->terminal.empty()) {
        // The terminal starts it, so what it is matters as much.
        if (!OpenItemFile(program, owners, true, &opened, error)) return false;
        if (!CheckNotLoginWindow(opened.st, error)) {
            *error = "cannot start " + ShownPath(program) + ": " + *error;
            return false;
        }
    }
    bool script = false;
    if (!OpenItemFile(first, owners, true, &opened, error)) return false;
    if (!CheckProgramFile(opened, owners, &script, error)) {
        *error = "cannot start " + ShownPath(first) + ": " + *error;
        return false;
    }
    plan->program = std::move(opened.fd);
    plan->programIsScript = script;
    return true;
}

}  // namespace

bool PlanDesktopItem(const std::string &path, const OpenedFile &file, const ItemOwners &owners, LaunchPlan *plan,
                     std::string *error) {
    std::string bytes;
    if (!ReadItemFile(file, kMaxEntryBytes, &bytes, error) || !CheckFreeDescriptors(kDescriptorsForGLib, error)) {
        return false;
    }
    auto fail = [error](const std::string &why) {
        *error = why;
        return false;
    };
    // Words end at a NUL on their way to the program: "/bin/x\0y" would run
    // /bin/x.
    if (bytes.find('\0') != std::string::npos) return fail("it holds a NUL byte");
    std::unique_ptr<GKeyFile, KeyFileFreer> keys(g_key_file_new());
    GError *failure = nullptr;
    if (!g_key_file_load_from_data(keys.get(), bytes.data(), bytes.size(), G_KEY_FILE_NONE, &failure)) {
        return fail("it is not a desktop entry (" + Message(failure) + ")");
    }
    GText start(g_key_file_get_start_group(keys.get()));
    if (!start || std::strcmp(start.get(), G_KEY_FILE_DESKTOP_GROUP) != 0) {
        return fail("it does not begin with a [Desktop Entry] group");
    }
    if (KeyString(keys.get(), G_KEY_FILE_DESKTOP_KEY_TYPE) != G_KEY_FILE_DESKTOP_TYPE_APPLICATION) {
        return fail("it is not an application entry (Type=Application)");
    }
    // Checked as GLib is handed it, with the entry's location put in.
    std::string exec = WithLocation(KeyString(keys.get(), G_KEY_FILE_DESKTOP_KEY_EXEC), path);
    if (!CheckExec(keys.get(), exec, error)) return false;
    g_key_file_set_string(keys.get(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_EXEC, exec.c_str());
    std::unique_ptr<GDesktopAppInfo, ObjectReleaser> entry(g_desktop_app_info_new_from_keyfile(keys.get()));
    if (!entry) return fail("GLib does not take it as an application entry");
    bool planned = CheckEntryStartsHere(entry.get(), owners, plan, error) &&
                   ExpandExec(entry.get(), exec, &plan->words, error);
    if (planned && plan->words.empty()) planned = fail("its Exec line names no program");
    // The codes put in may make another program of the word GLib found:
    // what runs is checked, and by the rule of the list it came from.
    planned = planned && CheckProgram(plan->words[0], error);
    std::string program = planned ? ProgramInPath(plan->words[0]) : "";
    planned = planned && CheckNamedFiles(plan->words, owners, error) &&
              CheckArgumentSize(CommandWords(*plan), error) && OpenFirstProgram(program, owners, plan, error);
    if (!planned) {
        *plan = LaunchPlan();
        return false;
    }
    // The program runs by the full path found in PATH, as GLib runs it; a
    // terminal is handed the name as written, as GLib hands it.
    if (plan->terminal.empty()) plan->words[0] = program;
    const char *windowClass = g_desktop_app_info_get_startup_wm_class(entry.get());
    plan->windowClasses = windowClass != nullptr && windowClass[0] != '\0' ? std::vector<std::string>{windowClass}
                                                                           : ProgramNames(program);
    plan->desktopEntry = true;
    plan->delay = AutostartDelay(keys.get());
    return true;
}
