/*
 * Turns the markup of a menu file into a tree of NibNode, refusing whatever the table of element
 * rules does not allow. GLib's markup parser drives three callbacks that share one Parse record: a
 * start tag is checked and added to the tree, text is gathered into the innermost open element,
 * and an end tag checks a typed value and closes the element. A callback that sets an error stops
 * the parse; the entry point then turns the error into a message and empties the tree. Lookups by
 * id run on the finished tree.
 */
#include "NibText.h"

#include <Carbon/Carbon.h>
#include <glib.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace {

// What each element may hold and be written with: GTK's own menu markup.
struct ElementRule {
    std::set<std::string> children;
    std::set<std::string> attributes;
    // A name listed here has to be in attributes as well, or the element could never be accepted:
    // refused with the name and refused without it.
    std::set<std::string> required;
};

// Every name in a children set has an entry of its own, so an element its holder allows can be
// looked up here in turn.
const std::map<std::string, ElementRule> &Rules() {
    static const std::map<std::string, ElementRule> kRules = {
        {"interface", {{"menu", "requires"}, {"domain"}, {}}},
        {"requires", {{}, {"lib", "version"}, {"lib", "version"}}},
        {"menu", {{"item", "section", "submenu"}, {"id", "domain"}, {"id"}}},
        {"section", {{"item", "section", "submenu", "attribute", "link"}, {"id", "domain"}, {}}},
        {"submenu", {{"item", "section", "submenu", "attribute", "link"}, {"id", "domain"}, {}}},
        {"item", {{"attribute", "link"}, {}, {}}},
        {"link", {{"item", "section", "submenu"}, {"name", "id"}, {"name"}}},
        {"attribute", {{}, {"name", "type", "translatable", "context", "comments"}, {"name"}}},
    };
    return kRules;
}

// GIO refuses, with a critical and nothing set, an attribute or link named
// otherwise; such a file would pass the check and then lose its parts.
bool IsMenuPartName(const std::string &name) {
    // The empty test comes first because name[0] is read next. For example "submenu-action"
    // passes, while "Label" and "2nd" do not.
    if (name.empty() || !g_ascii_islower(name[0])) return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return c == '-' || g_ascii_islower(c) || g_ascii_isdigit(c); });
}

struct Parse {
    std::vector<NibNode *> open;  // the elements not yet closed, root first
    NibNode *root = nullptr;
    // Each callback sets this before it can refuse, because TagLine searches the text for this
    // name to find the line to report.
    std::string refused;          // the element a refusal is about
};

// The line of the last <element tag before (line, character), where the
// parser stands when it hands over an element: a character or a line past
// the tag's end already.
int TagLine(std::string_view text, int line, int character, const std::string &element) {
    size_t at = 0;
    for (int l = 1; l < line && at < text.size(); l++) {
        size_t next = text.find('\n', at);
        at = next == std::string_view::npos ? text.size() : next + 1;
    }
    // The position counts characters, not bytes, so the walk steps over whole UTF-8 sequences;
    // byte steps would stop short after an accented letter.
    for (int c = 0; c < character && at < text.size(); c++) {
        at = static_cast<size_t>(g_utf8_next_char(text.data() + at) - text.data());
    }
    size_t open = text.substr(0, at).rfind("<" + element);
    if (open == std::string_view::npos) return line;
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(open), '\n'));
}

// Our own refusals, told apart from GLib's, which name their line already.
GQuark RefusalDomain() { return g_quark_from_static_string("loginnotice-nib-refusal"); }

// Once the error is set, GLib ends the parse when the callback returns, so callers return at once
// and leave the tree as it is.
void SetProblem(GError **error, const std::string &why) { g_set_error_literal(error, RefusalDomain(), 1, why.c_str()); }

void OnStart(GMarkupParseContext *, const gchar *element, const gchar **names, const gchar **values, gpointer data,
             GError **error) {
    auto *parse = static_cast<Parse *>(data);
    parse->refused = element;
    // The root counts as well: with 64 elements open, a 65th is refused before it joins the tree.
    if (parse->open.size() >= static_cast<size_t>(kMaxNibDepth)) return SetProblem(error, "nested too deep");
    // This may be end(); it is dereferenced only further down, once the element is known to be the
    // root <interface> or one that has a rule.
    auto rule = Rules().find(element);
    if (parse->open.empty()) {
        if (std::strcmp(element, "interface") != 0) return SetProblem(error, "the file is not an <interface>");
    } else {
        const std::string &holder = parse->open.back()->element;
        if (rule == Rules().end()) {
            return SetProblem(error, std::string("<") + element + "> is not part of a menu; only menus are read");
        }
        if (Rules().at(holder).children.count(element) == 0) {
            return SetProblem(error, std::string("<") + element + "> cannot be inside <" + holder + ">");
        }
    }
    NibNode node;
    node.element = element;
    for (int i = 0; names[i] != nullptr; i++) {
        if (rule->second.attributes.count(names[i]) == 0) {
            return SetProblem(error, std::string("<") + element + "> takes no attribute \"" + names[i] + "\"");
        }
        node.attributes[names[i]] = values[i];
    }
    for (const std::string &name : rule->second.required) {
        if (node.attributes.count(name) == 0) {
            return SetProblem(error, std::string("<") + element + "> needs the attribute \"" + name + "\"");
        }
    }
    auto name = node.attributes.find("name");
    // Both elements require "name", and the loop above has refused them without it, so the
    // iterator is valid whenever the right-hand side is evaluated.
    if ((node.element == "attribute" || node.element == "link") && !IsMenuPartName(name->second)) {
        return SetProblem(error, "\"" + name->second + "\" is not a name a menu " + node.element +
                                     " may have (lowercase letters, digits and '-', starting with a letter)");
    }
    if (parse->open.empty()) {
        *parse->root = std::move(node);
        parse->open.push_back(parse->root);
    } else {
        // Growing this vector may move its elements, which would break pointers to them in open.
        // It is harmless here because only the innermost open element gains a child, and the
        // children it already has are closed and no longer in open.
        parse->open.back()->children.push_back(std::move(node));
        parse->open.push_back(&parse->open.back()->children.back());
    }
}

// A typed value must be one, or building the menu would fail after the check.
bool ValueFits(const NibNode &node, std::string *why) {
    auto type = node.attributes.find("type");
    if (type == node.attributes.end()) return true;
    // g_variant_type_new requires a valid type string, so the file's own text is tested before it
    // gets there.
    if (!g_variant_type_string_is_valid(type->second.c_str())) {
        *why = "\"" + type->second + "\" is not a GVariant type";
        return false;
    }
    GVariantType *parsed = g_variant_type_new(type->second.c_str());
    GError *error = nullptr;
    // No end pointer is passed, so the whole text has to be the value: for type "i", "12" fits and
    // "12 px" does not.
    GVariant *value = g_variant_parse(parsed, node.text.c_str(), nullptr, nullptr, &error);
    g_variant_type_free(parsed);
    if (value == nullptr) {
        *why = "the value of \"" + node.attributes.at("name") + "\" is not of type " + type->second;
        g_clear_error(&error);
        return false;
    }
    // Only the outcome of the check is kept; the menu builder parses the value again from the
    // node's text.
    g_variant_unref(value);
    return true;
}

void OnEnd(GMarkupParseContext *, const gchar *, gpointer data, GError **error) {
    auto *parse = static_cast<Parse *>(data);
    std::string why;
    // The name is set again because a child closed earlier may have left its own there.
    parse->refused = parse->open.back()->element;
    // The value can be judged only at the end tag, since its text may arrive in several pieces
    // that OnText appends.
    if (parse->refused == "attribute" && !ValueFits(*parse->open.back(), &why)) {
        return SetProblem(error, why);
    }
    parse->open.pop_back();
}

void OnText(GMarkupParseContext *, const gchar *text, gsize length, gpointer data, GError **error) {
    auto *parse = static_cast<Parse *>(data);
    if (parse->open.empty()) return;
    NibNode *node = parse->open.back();
    parse->refused = node->element;
    if (node->element == "attribute") {
        node->text.append(text, length);
        return;
    }
    // Indentation and line breaks between tags arrive here too and are let through.
    for (gsize i = 0; i < length; i++) {
        if (!g_ascii_isspace(text[i])) {
            return SetProblem(error, "text outside an <attribute> in <" + node->element + ">");
        }
    }
}

// Looks at the node itself, then depth first at its children, so of several elements with the same
// id the first in the file wins. The result points into the tree and must not be used after the
// tree is changed or destroyed.
const NibNode *Find(const NibNode &node, const std::string &id) {
    auto own = node.attributes.find("id");
    if (own != node.attributes.end() && own->second == id && node.element != "attribute") return &node;
    for (const NibNode &child : node.children) {
        if (const NibNode *found = Find(child, id)) return found;
    }
    return nullptr;
}

}  // namespace

bool ParseNibText(std::string_view text, NibNode *root, std::string *problem) {
    // The two null slots are passthrough and error: comments and processing instructions are
    // skipped without a refusal.
    static const GMarkupParser kParser = {OnStart, OnEnd, OnText, nullptr, nullptr};
    *root = NibNode{};
    Parse parse;
    parse.root = root;
    GMarkupParseContext *context = g_markup_parse_context_new(&kParser, G_MARKUP_TREAT_CDATA_AS_TEXT, &parse, nullptr);
    GError *error = nullptr;
    // The end call runs only after a successful parse and catches what a truncated file leaves,
    // such as an element never closed.
    bool parsed = g_markup_parse_context_parse(context, text.data(), static_cast<gssize>(text.size()), &error) &&
                  g_markup_parse_context_end_parse(context, &error);
    // A file of processing instructions alone is well-formed for GLib.
    if (parsed && root->element.empty()) {
        parsed = false;
        parse.refused = "interface";
        SetProblem(&error, "the file is not an <interface>");
    }
    if (!parsed) {
        gint line = 0, character = 0;
        g_markup_parse_context_get_position(context, &line, &character);
        bool ours = error != nullptr && error->domain == RefusalDomain();
        int at = TagLine(text, line, character, parse.refused);
        *problem = ours ? "line " + std::to_string(at) + ": " + error->message
                        : error != nullptr ? std::string(error->message) : "it is not markup";
        *root = NibNode{};
    }
    g_clear_error(&error);
    g_markup_parse_context_free(context);
    return parsed;
}

const NibNode *FindNibElement(const NibNode &root, const std::string &id) { return Find(root, id); }

// Returns NULL for a text that is accepted, otherwise a new string that the caller releases.
extern "C" CFStringRef _CarbonCopyNibTextProblem(CFDataRef nibText) {
    if (nibText == nullptr) return CFStringCreateWithCString(nullptr, "no text", kCFStringEncodingUTF8);
    std::string_view text(reinterpret_cast<const char *>(CFDataGetBytePtr(nibText)),
                          static_cast<size_t>(CFDataGetLength(nibText)));
    NibNode root;
    std::string problem;
    if (ParseNibText(text, &root, &problem)) return nullptr;
    CFStringRef phrase = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(problem.data()),
                                                 static_cast<CFIndex>(problem.size()), kCFStringEncodingUTF8, false);
    // Creating the string fails when the message is not valid UTF-8; the fixed phrase then stands
    // in, so that a refusal is not mistaken for acceptance.
    return phrase != nullptr ? phrase : CFStringCreateWithCString(nullptr, "it is not UTF-8", kCFStringEncodingUTF8);
}
