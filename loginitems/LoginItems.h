/*
 * The login-item store: count, read, append and remove the entries of a
 * user's login-item list, kept by the preferences service in the domain
 * "loginwindow" under the key "AutoLaunchedApplicationDictionary".
 *
 * Each operation fetches the list afresh, writes a change back with an
 * immediate synchronize and releases everything before it returns, so a
 * caller sees the list as the last change left it on its very next call.
 * No operation prints, logs or keeps an error: the result is all there is.
 */
#ifndef LOGINNOTICE_LOGINITEMS_H
#define LOGINNOTICE_LOGINITEMS_H

#include <CoreFoundation/CoreFoundation.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Whose list: kCFPreferencesCurrentUser (stored for any host) or
   kCFPreferencesAnyUser (stored for the current host). Every other value is
   refused. */
typedef CFStringRef UserScope;

typedef unsigned int LoginItemProperty;
enum {
    kLoginItemPathProperty = 1,   /* the entry's "Path", as UTF-8 */
    kLoginItemNameProperty = 2,   /* the last component of "Path" */
    kLoginItemHiddenProperty = 3  /* "true" or "false", from "Hide" */
};

/* The buffer size every caller uses for an entry property: 1023 bytes of
   text, the terminating zero, and the byte the conversion is not told of. */
enum { kLoginItemBufferSize = 1025 };

/* Number of entries; 0 when the user is refused, nothing is stored or the
   stored list cannot be read. */
int LoginItemsCount(UserScope user);

/* Reads one property of the entry at index into buffer (capacity bytes,
   owned by the caller). 0 on success, -1 on failure. A path property fits
   when its text is at most capacity - 2 bytes. A failed read leaves the
   buffer untouched, except after a failed path conversion, which may leave
   any content in it. */
int LoginItemsGetProperty(UserScope user, LoginItemProperty selector, CFIndex index,
                          char *buffer /* receives the zero-terminated text */,
                          int capacity);

/* Appends an entry {"Hide": hide == 1, "Path": path}; path is zero-terminated
   UTF-8 and stored as given. 1 on success, 0 on failure. */
int LoginItemsAppend(UserScope user, const char *path, unsigned char hide);

/* Removes the entry at index; the entries behind it move down by one. 1 on
   success, 0 on failure. */
int LoginItemsRemoveAt(UserScope user, CFIndex index);

#ifdef __cplusplus
}
#endif

#endif
