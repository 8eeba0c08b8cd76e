// Conversion between plist bytes (XML through libplist, binary through our
// own codec) and our objects.
#ifndef LOGINNOTICE_PLISTCODEC_H
#define LOGINNOTICE_PLISTCODEC_H

#include <CoreFoundation/CoreFoundation.h>

#include <string>
#include <string_view>

namespace plistcodec {

enum class Format { kXML, kBinary };

// A new immutable property list from bytes, or NULL when they are not a
// plist, break a limit of PlistGuard.h, or (with requireDictionary) the root
// is not a dictionary. *format (optional) receives the bytes' format.
CFPropertyListRef CreateFromBytes(std::string_view bytes, bool requireDictionary, Format *format);
// The same, freeing bytes once parsed, so that a large file's text, its
// parse and its objects are never all held at once.
CFPropertyListRef CreateFromOwnedBytes(std::string &bytes, bool requireDictionary, Format *format);

// Serializes a property list; false when it holds a value a plist cannot
// (a URL, a dictionary key that is not a string) or nests too deeply.
bool Serialize(CFPropertyListRef value, Format format, std::string &out);

}  // namespace plistcodec

#endif
