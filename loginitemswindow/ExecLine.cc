#include "ExecLine.h"

#include "GLibOwned.h"
#include "ShownText.h"
#include "Translate.h"

#include <memory>

#include <glib.h>

namespace {


}  // namespace

std::string ExecLine(const std::vector<std::string> &words) {
    std::string line;
    for (const std::string &word : words) {
        bool quote = word.empty() || word.find_first_of(" \t\"'\\><~|&;$*?#()`") != std::string::npos;
        std::string written;
        for (char c : word) {
            if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) written += '\\';
            written += c;
        }
        if (quote) written = "\"" + written + "\"";
        if (!line.empty()) line += ' ';
        line += written;
    }
    std::string escaped;
    for (char c : line) escaped += c == '%' ? std::string("%%") : std::string(1, c);
    return escaped;
}

bool CommandOfExec(const std::string &exec, std::string *command) {
    command->clear();
    for (size_t i = 0; i < exec.size(); i++) {
        if (exec[i] != '%') {
            *command += exec[i];
        } else if (i + 1 < exec.size() && exec[i + 1] == '%') {
            *command += '%';
            i++;
        } else {
            return false;
        }
    }
    return true;
}

bool SplitCommand(const std::string &command, std::vector<std::string> *words, std::string *error) {
    int count = 0;
    char **split = nullptr;
    GError *failure = nullptr;
    if (!g_shell_parse_argv(command.c_str(), &count, &split, &failure)) {
        bool empty = failure != nullptr && failure->code == G_SHELL_ERROR_EMPTY_STRING;
        *error = empty ? _("The command line is empty.") : _("The command line cannot be read: check its quotes.");
        if (!empty && failure != nullptr) *error += std::string(" (") + ShownText(failure->message) + ")";
        if (failure != nullptr) g_error_free(failure);
        return false;
    }
    std::unique_ptr<char *, StrvFreer> owned(split);
    words->assign(split, split + count);
    return true;
}
