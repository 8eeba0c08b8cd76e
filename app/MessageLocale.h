/*
 * One language for the whole alert: the bundle's texts and GTK's own (the
 * OK button) must follow the same rule, and GTK's follow gettext's.
 */
#ifndef LOGINNOTICE_MESSAGELOCALE_H
#define LOGINNOTICE_MESSAGELOCALE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Sets the process's locale from the environment, as GTK will, and applies
   gettext's rule to the bundle's language choice: when the locale in effect
   for messages is C or POSIX (asked for, or because the locale asked for is
   not installed), gettext translates nothing and ignores LANGUAGE, so
   LANGUAGE is removed from the environment and LC_ALL set to C; the bundle
   then shows its development region. Otherwise nothing changes. Call it
   first thing in main, before any text is looked up. */
void FollowMessageLocale(void);

#ifdef __cplusplus
}
#endif

#endif
