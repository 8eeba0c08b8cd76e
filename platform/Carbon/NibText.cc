/*
 * Runs GLib's markup parser over a nib's text with one of two sets of callbacks: one only checks
 * it, the other copies a single element out. The copy is written again from the parsed pieces, so
 * attributes and text are escaped anew, and it is then wrapped in a root with the original root's
 * attributes. Extraction checks neither the depth nor the root's name, so the text should have
 * passed IsUsableNibText first.
 */
#include "NibText.h"

#include <glib.h>

#include <cstring>

namespace {

// An error set by a callback ends the parse and makes this false. Elements left open at the end
// are caught only by the end_parse call.
bool Parse(std::string_view text, const GMarkupParser *parser, gpointer data) {
    GMarkupParseContext *context = g_markup_parse_context_new(parser, G_MARKUP_TREAT_CDATA_AS_TEXT, data, nullptr);
    GError *error = nullptr;
    bool parsed = g_markup_parse_context_parse(context, text.data(), static_cast<gssize>(text.size()), &error) &&
                  g_markup_parse_context_end_parse(context, &error);
    g_clear_error(&error);
    g_markup_parse_context_free(context);
    return parsed;
}

void OnDepthStart(GMarkupParseContext *context, const gchar *element, const gchar **, const gchar **,
                  gpointer, GError **error) {
    const GSList *stack = g_markup_parse_context_get_element_stack(context);
    // The stack holds this element too; counting it is linear in the depth,
    // which never passes the limit by more than one.
    if (g_slist_length(const_cast<GSList *>(stack)) > static_cast<guint>(kMaxNibDepth)) {
        g_set_error_literal(error, G_MARKUP_ERROR, G_MARKUP_ERROR_INVALID_CONTENT, "nested too deep");
    } else if (stack->next == nullptr && std::strcmp(element, "interface") != 0) {
        // With nothing below it on the stack, this element is the root.
        g_set_error_literal(error, G_MARKUP_ERROR, G_MARKUP_ERROR_INVALID_CONTENT, "not an interface");
    }
}

struct Extraction {
    const std::string *id = nullptr;
    NibElement *found = nullptr;
    std::string rootAttributes;
    int depth = 0;
    int inside = 0;  // the depth of the element being copied, 0 when none
    bool done = false;
};

// The parser hands values over unescaped, so a plain & has to become &amp; again before it is
// written out.
std::string Attributes(const gchar **names, const gchar **values) {
    std::string text;
    for (int i = 0; names[i] != nullptr; i++) {
        gchar *value = g_markup_escape_text(values[i], -1);
        text += std::string(" ") + names[i] + "=\"" + value + "\"";
        g_free(value);
    }
    return text;
}

void OnCopyStart(GMarkupParseContext *, const gchar *element, const gchar **names, const gchar **values,
                 gpointer data, GError **) {
    auto *copy = static_cast<Extraction *>(data);
    // Kept before any match is known, as the wrapper needs them, for example a translation domain.
    if (++copy->depth == 1) copy->rootAttributes = Attributes(names, values);
    if (copy->done) return;
    if (copy->inside == 0) {
        const gchar *id = nullptr;
        const gchar *className = nullptr;
        for (int i = 0; names[i] != nullptr; i++) {
            if (std::strcmp(names[i], "id") == 0) id = values[i];
            if (std::strcmp(names[i], "class") == 0) className = values[i];
        }
        // Tested only outside a copy, so an id nested in the wanted element is copied like any
        // other attribute.
        if (id == nullptr || *copy->id != id) return;
        copy->inside = copy->depth;
        copy->found->name = element;
        copy->found->className = className != nullptr ? className : "";
    }
    copy->found->nib += std::string("<") + element + Attributes(names, values) + ">";
}

void OnCopyEnd(GMarkupParseContext *, const gchar *element, gpointer data, GError **) {
    auto *copy = static_cast<Extraction *>(data);
    if (copy->inside != 0) {
        copy->found->nib += std::string("</") + element + ">";
        // With the match at depth 3, a child closing at depth 4 leaves the copy running; the
        // match's own end tag finishes it. The depth is lowered only after this test.
        if (copy->depth == copy->inside) {
            copy->inside = 0;
            copy->done = true;
        }
    }
    copy->depth--;
}

void OnCopyText(GMarkupParseContext *, const gchar *text, gsize length, gpointer data, GError **) {
    auto *copy = static_cast<Extraction *>(data);
    if (copy->inside == 0) return;
    gchar *escaped = g_markup_escape_text(text, static_cast<gssize>(length));
    copy->found->nib += escaped;
    g_free(escaped);
}

}  // namespace

bool IsUsableNibText(std::string_view text) {
    static const GMarkupParser kParser = {OnDepthStart, nullptr, nullptr, nullptr, nullptr};
    return Parse(text, &kParser, nullptr);
}

bool ExtractNibElement(std::string_view text, const std::string &id, NibElement *found) {
    // With no passthrough callback, comments in the nib are left out of the copy.
    static const GMarkupParser kParser = {OnCopyStart, OnCopyEnd, OnCopyText, nullptr, nullptr};
    *found = NibElement{};
    Extraction copy;
    copy.id = &id;
    copy.found = found;
    // A finished copy is still refused when the markup after it is broken, and found may then be
    // partly filled.
    if (!Parse(text, &kParser, &copy) || !copy.done) return false;
    found->nib = "<interface" + copy.rootAttributes + ">" + found->nib + "</interface>";
    return true;
}
