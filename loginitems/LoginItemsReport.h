/*
 * The login-item console report: prints a user's login-item list, one entry
 * or the number of entries to standard output, on top of the store.
 *
 * An entry is printed as three lines, each opened by a tab, with the labels
 * padded to one width so the values stand in one column:
 *
 *     \tFull path to App: /Applications/Example.app
 *     \tHide Info:        false
 *     \tExecutable Name:  Example.app
 *
 * The path and the name are shown as ShownText (ShownText.h) gives them:
 * unchanged when they hold nothing a terminal would act on, else in double
 * quotes with C-style escapes, so that a stored newline, escape sequence or
 * bidirectional override can neither forge lines nor hide what is stored:
 *
 *     \tFull path to App: "/tmp/e\r\tFull path to App: /usr/x.app"
 *
 * What a terminal would act on depends on the LC_CTYPE locale's character
 * set: where it is not UTF-8 (the C locale of a program that never calls
 * setlocale included), every byte past ASCII is escaped.
 *
 * The properties are read in that order, one store read each, and a line is
 * printed after each successful read; the first read that fails ends the
 * entry, and the lines already printed stay printed. A failed write to
 * standard output counts as a failed line.
 *
 * Results: 1 for success, 0 for failure. Nothing is printed for a user other
 * than kCFPreferencesCurrentUser or kCFPreferencesAnyUser, and no operation
 * prints why it failed.
 */
#ifndef LOGINNOTICE_LOGINITEMSREPORT_H
#define LOGINNOTICE_LOGINITEMSREPORT_H

#include "LoginItems.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Prints the three lines of the entry at index. 1 when all three were
   printed; 0 for a refused user, an index outside the list, or a read that
   failed part-way. */
int LoginItemsPrintEntry(UserScope user, CFIndex index);

/* Prints every entry, each after a "LoginItem Index %d:" line, or the line
   "LoginItems are Empty (i.e. there are no LoginItems)" for an empty or
   missing list. Stops at the first entry that cannot be printed whole and
   returns 0; 1 when every entry was printed (an empty list included). */
int LoginItemsPrintAll(UserScope user);

/* Prints "The number of LoginItems is: %d" with no newline after it. 1 when
   printed, also for a count of 0; 0 for a refused user. */
int LoginItemsPrintCount(UserScope user);

#ifdef __cplusplus
}
#endif

#endif
