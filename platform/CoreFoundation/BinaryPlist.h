// Binary plists ("bplist00") read straight into our objects and written
// straight from them. libplist builds a tree of its own first and its binary
// writer grows faster than the list; this keeps a long list's read and write
// linear and its memory to one copy. libplist still reads and writes XML.
#ifndef LOGINNOTICE_BINARYPLIST_H
#define LOGINNOTICE_BINARYPLIST_H

#include "PlistGuard.h"

#include <CoreFoundation/CoreFoundation.h>

#include <string>
#include <string_view>

namespace binaryplist {

// A new immutable property list, or NULL when bytes are not a well-formed
// binary plist of the types we hold or break a limit of PlistGuard.h: the
// file's size, and the tree once every reference is expanded (depth, values,
// bytes of text, UTF-16 counted at its UTF-8 size). *problem (optional) says
// which, kNone for a result. References shared in the file are shared
// objects here.
CFPropertyListRef Decode(std::string_view bytes, plistguard::Problem *problem = nullptr);

// Appends value's binary plist to out; false when it holds a value a plist
// cannot (a dictionary key that is not a string) or nests deeper than 512.
bool Encode(CFPropertyListRef value, std::string &out);

}  // namespace binaryplist

#endif
