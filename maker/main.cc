// loginnotice-new: makes a notice of one's own over the installed
// LoginNotice program, checks a notice's texts, and previews it.
#include "BundleExecutable.h"
#include "CheckNotice.h"
#include "MakeNotice.h"
#include "MakerArguments.h"
#include "ShownText.h"
#include "StandardDescriptors.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kExitProblem = 1;
// Kept for words that ParseMakerArguments refuses; the other failures reported here end with 1.
constexpr int kExitUsage = 2;

const char kUsage[] =
    "Usage: loginnotice-new DEST.app --message TEXT --explanation TEXT\n"
    "                       [--language CODE --message TEXT --explanation TEXT]...\n"
    "                       [--identifier ID] [--name NAME] [--replace] [--dry-run]\n"
    "       loginnotice-new --check BUNDLE\n"
    "       loginnotice-new --preview BUNDLE [--language CODE]\n"
    "\n"
    "Makes a one-time notice bundle that runs the installed LoginNotice program\n"
    "with texts of its own. Texts before any --language are English; the first\n"
    "language is the one shown to users of languages not given.\n"
    "\n"
    "      --message TEXT          the notice's message (its title)\n"
    "      --explanation TEXT      the text under it\n"
    "      --message-file FILE     the message from a UTF-8 file\n"
    "      --explanation-file FILE the explanation from a UTF-8 file\n"
    "      --language CODE         the language of the texts that follow (en, de, pt_BR)\n"
    "      --identifier ID         the bundle identifier (default from the name)\n"
    "      --name NAME             the bundle's name (default DEST without .app)\n"
    "      --replace               take the place of the notice DEST in one step,\n"
    "                              keeping its identifier and name unless given\n"
    "      --dry-run               check the words, the program, DEST's folder and\n"
    "                              place as making it would, and make nothing\n"
    "      --check BUNDLE          name every problem of the bundle's texts; exit 1 on any\n"
    "      --preview BUNDLE        show the bundle's notice, leaving every list alone\n"
    "  -h, --help                  print this help and exit\n"
    "      --version               print the version and exit\n";

int Check(const std::string &bundle) {
    std::vector<std::string> problems = NoticeProblems(bundle);
    // Problems go to standard output, being the answer asked for; main sends those of a failed
    // MakeNotice to standard error.
    for (const auto &problem : problems) std::printf("%s\n", problem.c_str());
    if (problems.empty()) std::printf("%s: no problems found\n", ShownPath(bundle).c_str());
    // Output is buffered, so a full disk may show only at the flush. Without this test a lost
    // report could still end with 0.
    if (std::fflush(stdout) != 0) return kExitProblem;
    return problems.empty() ? 0 : kExitProblem;
}

// Runs the bundle's program with --preview in the language asked for.
int Preview(const std::string &bundle, const std::string &language) {
    char real[PATH_MAX];
    // Resolves links and gives a full path for the lookup below; a bundle that does not exist
    // already fails here.
    if (::realpath(bundle.c_str(), real) == nullptr) {
        std::fprintf(stderr, "loginnotice-new: %s: %s\n", ShownPath(bundle).c_str(), std::strerror(errno));
        return kExitProblem;
    }
    std::string program, why;
    if (!FindBundleExecutable(real, &program, &why)) {
        std::fprintf(stderr, "loginnotice-new: %s: %s\n", ShownPath(bundle).c_str(), why.c_str());
        return kExitProblem;
    }
    if (!language.empty()) {
        // Set in this process because execv hands its environment on to the program. An empty
        // language leaves the user's own settings alone.
        setenv("LANGUAGE", language.c_str(), 1);
        // LANGUAGE counts only outside the C locale; C.UTF-8 is not it.
        std::setlocale(LC_ALL, "");
        // A null second argument only asks for the current locale. If the environment names a
        // locale that is not installed, the call above fails and the startup "C" is still in
        // place, so that case gets C.UTF-8 too. LC_ALL is the variable to set because it outranks
        // LANG and the other LC_ ones.
        const char *messages = std::setlocale(LC_MESSAGES, nullptr);
        if (messages == nullptr || std::strcmp(messages, "C") == 0 || std::strcmp(messages, "POSIX") == 0) {
            setenv("LC_ALL", "C.UTF-8", 1);
        }
    }
    // The array must end with a null pointer. On success execv does not return: the program takes
    // over this process and its exit status becomes the command's, so the lines after the call run
    // only on failure.
    char *const words[] = {program.data(), const_cast<char *>("--preview"), nullptr};
    ::execv(program.c_str(), words);
    std::fprintf(stderr, "loginnotice-new: cannot run %s: %s\n", ShownPath(program).c_str(), std::strerror(errno));
    return kExitProblem;
}

}  // namespace

int main(int argc, char *argv[]) {
    // Comes before any file is opened: a new descriptor takes the lowest free number, so with
    // standard output closed a bundle's file could become descriptor 1 and receive printed text.
    if (OpenClosedStandardDescriptors() == 0) {
        std::fputs("loginnotice-new: cannot open /dev/null for a closed standard input, output or error\n", stderr);
        return kExitProblem;
    }
    // Only character handling follows the user's locale from here on; the message language stays
    // that of the C locale until Preview changes it.
    std::setlocale(LC_CTYPE, "");
    MakerArguments arguments;
    std::string error;
    if (!ParseMakerArguments(argc, argv, &arguments, &error)) {
        std::fprintf(stderr, "loginnotice-new: %s (see --help)\n", error.c_str());
        return kExitUsage;
    }
    switch (arguments.mode) {
        case MakerMode::kHelp:
            std::fputs(kUsage, stdout);
            return std::fflush(stdout) == 0 ? 0 : kExitProblem;
        case MakerMode::kVersion:
            std::puts("loginnotice-new " LOGINNOTICE_VERSION);
            return std::fflush(stdout) == 0 ? 0 : kExitProblem;
        case MakerMode::kCheck:
            return Check(arguments.bundle);
        case MakerMode::kPreview:
            return Preview(arguments.bundle, arguments.previewLanguage);
        case MakerMode::kMake:
            break;
    }
    std::vector<std::string> problems;
    // The list is filled only when the finished bundle fails its check; its entries are then
    // printed before the summary in error. After other failures it is empty and error stands
    // alone.
    if (!MakeNotice(arguments, &problems, &error)) {
        for (const auto &problem : problems) std::fprintf(stderr, "loginnotice-new: %s\n", problem.c_str());
        std::fprintf(stderr, "loginnotice-new: %s\n", error.c_str());
        return kExitProblem;
    }
    return 0;
}
