/*
 * Removal of the application's own entries from the current user's login
 * items, so a login item that starts it does so once.
 */
#ifndef LOGINNOTICE_REMOVEOWNLOGINITEMS_H
#define LOGINNOTICE_REMOVEOWNLOGINITEMS_H

#ifdef __cplusplus
extern "C" {
#endif

/* The usual buffer for the bundle's own path: 127 bytes of UTF-8 and the
   terminating zero. */
enum { kBundlePathBufferSize = 128 };

/* Removes every entry of the current user's list whose path is the main
   bundle's POSIX path; the all-users list is never touched. 1 when the
   list's file holds no such entry afterwards (also when it held none), 0
   when some are left: the list could not be locked, saved or read, or the
   bundle's path is unknown. _CFPreferencesCopyWriteProblem and
   _CFPreferencesCopyReadProblem then tell why. */
int RemoveOwnLoginItems(void);

#ifdef __cplusplus
}
#endif

#endif
