// What a screen reader says of an alert. The alert takes no focus when it
// appears, so nothing would be said of it: shortly after it has drawn, its
// texts announce themselves as a notification, which screen readers speak
// whatever has the focus. When it is brought to the front its window is
// named by its message, and its button carries both texts, which a screen
// reader says with the button when the window manager's switcher (Alt+Tab)
// gives it the focus.
#ifndef LOGINNOTICE_CARBON_ALERTANNOUNCEMENT_H
#define LOGINNOTICE_CARBON_ALERTANNOUNCEMENT_H

#include <gtk/gtk.h>

#include <string>

// The announcement comes this long after the alert is first mapped, once a
// screen reader has taken in the new window; nothing is announced once it
// is destroyed.
constexpr guint kAlertAnnouncementDelayMs = 200;

void CarbonNameAlertForScreenReaders(GtkMessageDialog *dialog, const std::string &message,
                                     const std::string &explanation);

#endif
