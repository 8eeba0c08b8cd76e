// The window's texts in the user's language: the data side's messages are
// built here, off the main loop, and shown as they come.
#ifndef LOGINNOTICE_LOGINITEMSWINDOW_TRANSLATE_H
#define LOGINNOTICE_LOGINITEMSWINDOW_TRANSLATE_H

#include <libintl.h>

#include <string>

#ifndef _
#define _(text) gettext(text)
#endif
// Marks a text for the catalogs where it is translated later.
#define N_(text) (text)

// A printf format (already translated) filled in; positional %1$s lets a
// language put the parts in its own order.
std::string FormatText(const char *format, ...) __attribute__((format(printf, 1, 2)));

#endif
