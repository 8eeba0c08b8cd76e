/*
 * Where the login-item list is kept, spelled once for every reader and
 * writer: the preferences domain, the key of the list, the keys of an
 * entry, and the host scope that goes with each user scope.
 */
#ifndef LOGINNOTICE_LOGINITEMSNAMES_H
#define LOGINNOTICE_LOGINITEMSNAMES_H

#include <CoreFoundation/CoreFoundation.h>

#define kLoginItemsDomain CFSTR("loginwindow")
#define kLoginItemsKey CFSTR("AutoLaunchedApplicationDictionary")
#define kLoginItemPathKey CFSTR("Path")
#define kLoginItemHideKey CFSTR("Hide")
/* Present and not false: the entry stays listed but starts nothing. */
#define kLoginItemDisabledKey CFSTR("Disabled")

#ifdef __cplusplus
extern "C" {
#endif

/* The current user's list is the same on every host
   (kCFPreferencesAnyHost); the all-users list is kept per host
   (kCFPreferencesCurrentHost). Any other user gets kCFPreferencesAnyHost,
   and the service then refuses the user. Takes the store's UserScope,
   spelled as what it is so that the store can include this header. */
CFStringRef LoginItemsHostFor(CFStringRef user /* a UserScope */);

#ifdef __cplusplus
}
#endif

#endif
