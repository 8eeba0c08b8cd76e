// Arbitrary bytes as a bundle's Regmain.ui. Beyond not crashing: what the
// parse accepts holds menus alone, nested no deeper than the limit, so the
// menu model built from it never meets anything else.
#include "NibText.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace {

const std::set<std::string> kMenuElements = {"interface", "requires", "menu",      "section",
                                             "submenu",   "item",     "attribute", "link"};

void Fail(const char *why) {
    std::fprintf(stderr, "broken invariant: %s\n", why);
    std::abort();
}

void CheckNode(const NibNode &node, int depth) {
    if (depth > kMaxNibDepth) Fail("an accepted element is nested past the limit");
    if (kMenuElements.count(node.element) == 0) Fail("an accepted element is not part of a menu");
    if (node.element != "attribute" && !node.text.empty()) Fail("text outside an <attribute> was kept");
    for (const NibNode &child : node.children) CheckNode(child, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    NibNode root;
    std::string problem;
    std::string_view text(reinterpret_cast<const char *>(data), size);
    if (ParseNibText(text, &root, &problem)) {
        if (root.element != "interface") Fail("an accepted file is not an <interface>");
        CheckNode(root, 1);
        FindNibElement(root, "MenuBar");
    } else if (problem.empty()) {
        Fail("a refusal gave no reason");
    }
    return 0;
}
