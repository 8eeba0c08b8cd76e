/*
 * Turns a finished plan into the exact argument list, the window names to expect and one pasteable
 * line, leaving the plan itself unchanged.
 */
#include "LaunchPlan.h"

#include "PathText.h"
#include "ShellWord.h"

#include <cstdlib>

std::vector<std::string> CommandWords(const LaunchPlan &plan) {
    if (plan.terminal.empty()) return plan.words;
    std::vector<std::string> words = {plan.terminal, plan.terminalOption};
    words.insert(words.end(), plan.words.begin(), plan.words.end());
    return words;
}

std::vector<std::string> ProgramNames(const std::string &program) {
    std::vector<std::string> names = {LastPathComponent(program)};
    char *real = ::realpath(program.c_str(), nullptr);
    // The second name is added only when it differs: a link display leading to display-im6.q16
    // gives both, and a failed realpath leaves just the first.
    if (real != nullptr && LastPathComponent(real) != names[0]) names.push_back(LastPathComponent(real));
    std::free(real);
    return names;
}

std::string DescribeWords(const std::vector<std::string> &words) {
    std::string line;
    for (const std::string &word : words) {
        if (!line.empty()) line += ' ';
        line += ShellWord(word);
    }
    return line;
}
