// What is known of a nib's text before GtkBuilder sees any of it: whether
// it is fit to parse, and the one element a caller asks for, taken out on
// its own so that nothing else in the file is built.
#ifndef LOGINNOTICE_NIBTEXT_H
#define LOGINNOTICE_NIBTEXT_H

#include <string>
#include <string_view>

// Deeper nesting is refused: GTK's menu code recurses once per level and
// dies long before the markup parser would. The shipped menu bar is 6 deep;
// menus drawn as widgets take 4 elements for each submenu.
constexpr int kMaxNibDepth = 64;

// True when text is well-formed markup with <interface> as its root and
// elements nested at most kMaxNibDepth deep.
bool IsUsableNibText(std::string_view text);

struct NibElement {
    std::string name;       // "object", "menu", ...
    std::string className;  // its class attribute, "" when it has none
    std::string nib;        // an <interface> holding only this element and what it holds
};

// The first element with the attribute id="<id>" in a usable text; false
// when there is none.
bool ExtractNibElement(std::string_view text, const std::string &id, NibElement *found /* out */);

#endif
