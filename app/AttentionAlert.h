/*
 * The application's caution alert, and the attention request it keeps
 * installed while the alert waits behind other windows.
 */
#ifndef LOGINNOTICE_ATTENTIONALERT_H
#define LOGINNOTICE_ATTENTIONALERT_H

#include <Carbon/Carbon.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Touched only on the main thread, by RunAttentionAlert and its filter; all
   three are reset at the start of every RunAttentionAlert. */
extern NMRec gAttentionRequest;     /* the request handed to the Notification Manager */
extern Boolean gAttentionInstalled; /* true while gAttentionRequest is installed */
extern Boolean gUserActivated;      /* the user brought the alert to the front at least once */

/* Shows the caution alert with the bundle's localized "message" and
   "explanation" texts and returns once it has been dismissed. The result is
   the status of creating the alert: anything but noErr means it was never
   shown. */
OSStatus RunAttentionAlert(void);

/* The alert's modal event filter: Return and Enter confirm the alert (true,
   *itemHit = kAlertStdAlertOKButton); update and activate events install and
   withdraw the attention request. Every other event is left to the
   platform (false). */
Boolean AttentionAlertFilter(DialogRef dialog, EventRecord *event, DialogItemIndex *itemHit);

#ifdef __cplusplus
}
#endif

#endif
