// A nib's text as our own parse reads it, before anything of it is built:
// only what a menu is written with is accepted, so GtkBuilder, which makes
// any object a file names and calls any function a type-func names, never
// sees a bundle's file.
#ifndef LOGINNOTICE_NIBTEXT_H
#define LOGINNOTICE_NIBTEXT_H

#include <map>
#include <string>
#include <string_view>
#include <vector>

// Deeper nesting is refused: menu code recurses once per level and dies
// long before the markup parser would. The shipped menu bar is 6 deep.
constexpr int kMaxNibDepth = 64;

// One element of a menu file.
struct NibNode {
    std::string element;                            // "interface", "menu", "item", ...
    std::map<std::string, std::string> attributes;  // as written, each once
    std::string text;                               // an <attribute>'s value
    std::vector<NibNode> children;
};

// Parses text: well-formed markup with <interface> as its root, elements
// nested at most kMaxNibDepth deep, and nothing but the elements of menus
// (interface, requires, menu, section, submenu, item, attribute, link)
// where a menu has them, with their own attributes (id, domain, name, type,
// translatable, context, comments, lib, version). A typed attribute's value
// must parse as its GVariant type. False with *problem as "line N: WHY".
[[nodiscard]] bool ParseNibText(std::string_view text, NibNode *root, std::string *problem);

// The first element under root with id="<id>", or nullptr.
const NibNode *FindNibElement(const NibNode &root, const std::string &id);

#endif
