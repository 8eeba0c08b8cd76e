// XML text for the kinds of values a list of login items holds, written
// straight from our objects: byte for byte what libplist lays out for them,
// without building and freeing its tree of nodes first.
#ifndef LOGINNOTICE_PLAINXML_H
#define LOGINNOTICE_PLAINXML_H

#include <CoreFoundation/CoreFoundation.h>

#include <string>

namespace plistcodec {

enum class PlainXml {
    kWritten,  // out holds the whole document
    kOther,    // value holds a real, a date, data or a UID: left to libplist
    kRefused,  // value cannot be written at all (see Serialize)
};

// Writes value (dictionaries, arrays, strings, booleans and integers only)
// as a whole XML document into out.
PlainXml WritePlainXml(CFPropertyListRef value, std::string &out);

// Whether XML 1.0 can carry text at all: its characters exclude the C0
// controls but tab, LF and CR (even written as references), and U+FFFE and
// U+FFFF. A NUL would also cut the text libplist is handed.
bool XmlCanCarry(const std::string &text);

}  // namespace plistcodec

#endif
