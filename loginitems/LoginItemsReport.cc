/*
 * Prints login items by asking the store for one property at a time and passing each value through
 * ShownText. The whole-list printer calls the single-entry printer for each index. Every read
 * fetches the list afresh, and the first failed read or write ends the output with 0.
 */
#include "LoginItemsReport.h"

#include "ShownText.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Tested before the count, because the store returns 0 for a refused user just as for an empty
// list.
bool IsKnownUser(UserScope user) {
    return user == kCFPreferencesCurrentUser || user == kCFPreferencesAnyUser;
}

struct EntryLine {
    LoginItemProperty property;
    const char *format;
};

// The order of the reads is the order of the lines. The path and the name
// are stored text and go through ShownText; the hide flag is our own word.
const EntryLine kEntryLines[] = {
    {kLoginItemPathProperty, "\tFull path to App: %s\n"},
    {kLoginItemHiddenProperty, "\tHide Info:        %s\n"},
    {kLoginItemNameProperty, "\tExecutable Name:  %s\n"},
};

}  // namespace

int LoginItemsPrintEntry(UserScope user, CFIndex index) {
    if (!IsKnownUser(user)) return 0;
    if (index < 0 || index >= LoginItemsCount(user)) return 0;

    char *buffer = static_cast<char *>(std::malloc(kLoginItemBufferSize));
    if (buffer == nullptr) return 0;

    int printed = 1;
    for (const EntryLine &line : kEntryLines) {
        // The read comes first, so after a failed one the buffer is not printed.
        if (LoginItemsGetProperty(user, line.property, index, buffer, kLoginItemBufferSize) != 0 ||
            std::printf(line.format, ShownText(buffer).c_str()) < 0) {
            printed = 0;
            break;
        }
    }
    std::free(buffer);
    return printed;
}

int LoginItemsPrintAll(UserScope user) {
    if (!IsKnownUser(user)) return 0;

    int count = LoginItemsCount(user);
    if (count == 0) {
        return std::printf("LoginItems are Empty (i.e. there are no LoginItems)\n") < 0 ? 0 : 1;
    }
    // The count is taken once: an entry appended during the loop is not printed, and a removal
    // makes the last index fail.
    for (int i = 0; i < count; i++) {
        if (std::printf("LoginItem Index %d:\n", i) < 0) return 0;
        if (LoginItemsPrintEntry(user, i) == 0) return 0;
    }
    return 1;
}

int LoginItemsPrintCount(UserScope user) {
    if (!IsKnownUser(user)) return 0;
    return std::printf("The number of LoginItems is: %d", LoginItemsCount(user)) < 0 ? 0 : 1;
}
