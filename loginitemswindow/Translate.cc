/*
 * Formats into a GLib-allocated string, returned as a std::string copy; a null result becomes
 * empty text.
 */
#include "Translate.h"

#include <cstdarg>

#include <glib.h>

std::string FormatText(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    gchar *text = g_strdup_vprintf(format, arguments);
    va_end(arguments);
    std::string out = text != nullptr ? text : "";
    g_free(text);
    return out;
}
