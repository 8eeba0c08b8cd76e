// Owners of what GLib hands back for the caller to free: text (g_free) and
// NULL-ended word lists (g_strfreev), each freed once on every way out.
#ifndef LOGINNOTICE_LISTS_GLIBOWNED_H
#define LOGINNOTICE_LISTS_GLIBOWNED_H

#include <glib.h>

#include <memory>

struct GFreer {
    void operator()(void *memory) const { g_free(memory); }
};
using GText = std::unique_ptr<char, GFreer>;

struct StrvFreer {
    void operator()(char **words) const { g_strfreev(words); }
};
using Strv = std::unique_ptr<char *, StrvFreer>;

#endif
