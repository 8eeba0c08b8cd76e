/*
 * Removal of every login item with a given path, in one forward pass over
 * the list. Shared by the application (its own bundle) and the loginitems
 * command.
 */
#ifndef LOGINNOTICE_REMOVELOGINITEMSWITHPATH_H
#define LOGINNOTICE_REMOVELOGINITEMSWITHPATH_H

#include "LoginItems.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Removes every entry of user's list whose "Path" equals path byte for byte
   (case, Unicode form and a trailing '/' all count). 1 when at least one entry
   was removed, else 0. Entries whose path cannot be read are skipped. */
int RemoveLoginItemsWithPath(UserScope user, const char *path);

#ifdef __cplusplus
}
#endif

#endif
