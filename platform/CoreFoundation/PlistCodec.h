// Conversion between plist bytes (XML through libplist, binary through our
// own codec) and our objects.
#ifndef LOGINNOTICE_PLISTCODEC_H
#define LOGINNOTICE_PLISTCODEC_H

#include "PlistGuard.h"

#include <CoreFoundation/CoreFoundation.h>

#include <string>
#include <string_view>

namespace plistcodec {

enum class Format { kXML, kBinary };

// A new immutable property list from bytes, or NULL when they are not a
// plist, break a limit of PlistGuard.h, or (with requireDictionary) the root
// is not a dictionary. *format (optional) receives the bytes' format,
// *problem (optional) why the result is NULL (kNone when it is not).
CFPropertyListRef CreateFromBytes(std::string_view bytes, bool requireDictionary, Format *format,
                                  plistguard::Problem *problem = nullptr);
// The same, freeing bytes once parsed, so that a large file's text, its
// parse and its objects are never all held at once.
CFPropertyListRef CreateFromOwnedBytes(std::string &bytes, bool requireDictionary, Format *format,
                                       plistguard::Problem *problem = nullptr);

// Serializes a property list; false when it holds a value a plist cannot
// (a URL, a dictionary key that is not a string) or nests too deeply. XML
// is written so that any XML reader gives back the same text: a carriage
// return goes as "&#13;", and a string holding a character XML 1.0 cannot
// carry at all (a C0 control other than tab, LF and CR; U+FFFE, U+FFFF)
// fails the serialization rather than giving a file XML readers refuse.
bool Serialize(CFPropertyListRef value, Format format, std::string &out);

// The XML of any property list through libplist's tree, as Serialize gives
// it; Serialize writes the kinds a list holds itself (PlainXml.h), the
// same bytes, and leaves reals, dates, data and UIDs to this.
bool SerializeThroughLibplist(CFPropertyListRef value, std::string &out);

}  // namespace plistcodec

#endif
