#include "ProgramFile.h"

#include "LoginWindowProgram.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The interpreter a #! line names: its first word.
std::string Interpreter(const char *line, size_t length) {
    size_t start = 2;
    while (start < length && (line[start] == ' ' || line[start] == '\t')) start++;
    size_t end = start;
    while (end < length && line[end] != ' ' && line[end] != '\t' && line[end] != '\n' && line[end] != '\0') end++;
    return std::string(line + start, end - start);
}

}  // namespace

bool CheckProgramFile(const OpenedFile &program, const ItemOwners &owners, bool *script, std::string *error) {
    *script = false;
    if (!S_ISREG(program.st.st_mode)) {
        *error = "it is not a file";
        return false;
    }
    if (::faccessat(program.fd.get(), "", X_OK, AT_EMPTY_PATH) != 0) {
        *error = "it is not executable";
        return false;
    }
    if (!CheckNotLoginWindow(program.st, error)) return false;
    // Executable but not readable: only the kernel can tell what it is.
    if (!program.readable) return true;
    // As much as the kernel reads of a #! line.
    char start[256] = {};
    ssize_t got = ::pread(program.fd.get(), start, sizeof start, 0);
    bool elf = got >= 4 && std::memcmp(start, "\x7f" "ELF", 4) == 0;
    *script = got >= 2 && start[0] == '#' && start[1] == '!';
    if (!elf && !*script) {
        // Left alone, execvp would hand it to /bin/sh; the dry run must know
        // beforehand, and nothing goes through a shell.
        *error = "it is not a program this system can run (a script needs a #! line)";
        return false;
    }
    if (*script) {
        std::string interpreter = Interpreter(start, static_cast<size_t>(got));
        OpenedFile checked;
        if (!interpreter.empty() && interpreter[0] == '/' &&
            !OpenItemFile(interpreter, owners, true, &checked, error)) {
            *error = "its interpreter: " + *error;
            return false;
        }
    }
    return true;
}
