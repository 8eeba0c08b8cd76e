#include "DesktopEntry.h"

#include "ReadItemFile.h"
#include "ShownText.h"

#include <map>
#include <sstream>

namespace {

// Real entries are a few kilobytes; this keeps a stray file from being read
// whole.
constexpr size_t kMaxEntryBytes = 1024 * 1024;

// The field codes of the desktop-entry format; all but "%%" stand for file
// names, URLs, the icon, the name or the entry's location, none of which a
// login start has to give.
bool IsFieldCode(char c) {
    static const std::string kCodes = "fFuUdDnNickvm";
    return kCodes.find(c) != std::string::npos;
}

std::string Trim(const std::string &text) {
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return "";
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(start, end - start + 1);
}

// The keys of the [Desktop Entry] group; localized keys (Name[de]) are not
// needed for starting and are left out, and the first of repeated keys wins.
bool ReadMainGroup(std::istream &in, std::map<std::string, std::string> *keys) {
    bool inGroup = false, seenGroup = false;
    std::string line;
    while (std::getline(in, line)) {
        std::string text = Trim(line);
        if (text.empty() || text[0] == '#') continue;
        if (text[0] == '[') {
            inGroup = text == "[Desktop Entry]";
            seenGroup = seenGroup || inGroup;
            continue;
        }
        size_t equals = text.find('=');
        if (!inGroup || equals == std::string::npos) continue;
        std::string key = Trim(text.substr(0, equals));
        if (key.find('[') != std::string::npos) continue;
        keys->emplace(key, Trim(text.substr(equals + 1)));
    }
    return seenGroup;
}

}  // namespace

std::string UnescapeDesktopValue(const std::string &value) {
    std::string out;
    for (size_t i = 0; i < value.size(); i++) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        char next = value[++i];
        switch (next) {
            case 's': out += ' '; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case '\\': out += '\\'; break;
            // Any other escape belongs to the Exec quoting; keep it for that.
            default: out += '\\'; out += next; break;
        }
    }
    return out;
}

namespace {

// One '%' sequence at exec[*i] (the '%'): "%%" adds a '%', a field code adds
// nothing. Desktops expand these inside quotes too, so this does as well.
std::string TakeFieldCode(const std::string &exec, size_t *i, std::string *word) {
    if (*i + 1 == exec.size()) return "its Exec line ends in a lone '%'";
    char code = exec[++*i];
    if (code == '%') {
        *word += '%';
    } else if (!IsFieldCode(code)) {
        // The byte comes from the file; shown, it must not drive the terminal.
        return "its Exec line has the unknown field code " + ShownText(std::string("%") + code);
    }
    return "";
}

}  // namespace

std::string SplitExecLine(const std::string &exec, std::vector<std::string> *argv) {
    argv->clear();
    std::string word;
    bool inWord = false;  // text or quotes were seen: even "" makes a word
    for (size_t i = 0; i < exec.size(); i++) {
        char c = exec[i];
        std::string problem;
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) argv->push_back(word);
            word.clear();
            inWord = false;
        } else if (c == '"') {
            inWord = true;
            size_t j = i + 1;
            for (; j < exec.size() && exec[j] != '"' && problem.empty(); j++) {
                if (exec[j] == '%') {
                    problem = TakeFieldCode(exec, &j, &word);
                    continue;
                }
                if (exec[j] == '\\' && j + 1 < exec.size() &&
                    std::string("\"`$\\").find(exec[j + 1]) != std::string::npos) {
                    j++;
                }
                word += exec[j];
            }
            if (!problem.empty()) return problem;
            if (j >= exec.size()) return "its Exec line has a quote that is not closed";
            i = j;
        } else if (c == '%') {
            size_t before = word.size();
            problem = TakeFieldCode(exec, &i, &word);
            if (!problem.empty()) return problem;
            inWord = inWord || word.size() != before;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) argv->push_back(word);
    return "";
}

std::string ReadDesktopEntry(const std::string &file, DesktopEntry *entry) {
    *entry = DesktopEntry();
    std::string bytes;
    std::string problem = ReadItemFile(file, kMaxEntryBytes, &bytes);
    if (!problem.empty()) return problem;
    // Words end at a NUL on their way to the program: "/bin/x\0y" would run
    // /bin/x.
    if (bytes.find('\0') != std::string::npos) return "it holds a NUL byte";
    std::istringstream text(bytes);
    std::map<std::string, std::string> keys;
    if (!ReadMainGroup(text, &keys)) return "it has no [Desktop Entry] group";

    auto type = keys.find("Type");
    if (type == keys.end() || type->second != "Application") {
        return "it is not an application entry (Type=Application)";
    }
    auto hidden = keys.find("Hidden");
    if (hidden != keys.end() && hidden->second == "true") return "it is marked Hidden=true";
    auto exec = keys.find("Exec");
    if (exec == keys.end() || exec->second.empty()) return "it has no Exec line";
    problem = SplitExecLine(UnescapeDesktopValue(exec->second), &entry->argv);
    if (!problem.empty()) return problem;
    if (entry->argv.empty()) return "its Exec line names no program";
    // A full path or a bare name looked up in PATH; "bin/x" would depend on
    // the folder the launcher happens to run in.
    const std::string &program = entry->argv[0];
    if (program[0] != '/' && program.find('/') != std::string::npos) {
        entry->argv.clear();
        return "its Exec line names the program by a relative path";
    }
    auto path = keys.find("Path");
    if (path != keys.end()) entry->folder = UnescapeDesktopValue(path->second);
    return "";
}
