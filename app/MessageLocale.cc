#include "MessageLocale.h"

#include <clocale>
#include <cstdlib>
#include <cstring>

extern "C" void FollowMessageLocale(void) {
    // A failed call leaves every category at C, which is what gettext then
    // uses; glibc names POSIX "C" too.
    bool installed = std::setlocale(LC_ALL, "") != nullptr;
    const char *messages = std::setlocale(LC_MESSAGES, nullptr);
    if (messages == nullptr || (std::strcmp(messages, "C") != 0 && std::strcmp(messages, "POSIX") != 0)) return;
    unsetenv("LANGUAGE");
    // The bundle reads the locale's name from the environment; a name that
    // is not installed would still pick its language there.
    if (!installed) setenv("LC_ALL", "C", 1);
}
