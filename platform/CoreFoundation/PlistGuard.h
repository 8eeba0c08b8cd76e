// The limits a plist file must keep to be read, and the check of XML text
// against them before libplist parses it: libplist frees nested containers
// recursively, so deep nesting would take the whole stack. Binary files
// never reach libplist; our decoder checks the same limits as it reads
// (BinaryPlist.h). A file past any limit is treated as one that cannot be
// parsed, and the check says which limit it met so that a reader can be
// told.
#ifndef LOGINNOTICE_PLISTGUARD_H
#define LOGINNOTICE_PLISTGUARD_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace plistguard {

constexpr size_t kMaxFileSize = 64u << 20;  // far above any real login-item list
constexpr unsigned kMaxDepth = 512;          // containers inside containers
constexpr uint64_t kMaxValues = 4'000'000;   // values after references are expanded
// Bytes of strings and data after references are expanded: a few kilobytes
// referred to a million times pass the count of values, yet every reader
// that copies them (the JSON output, an XML write) would need gigabytes.
constexpr uint64_t kMaxExpandedText = 64u << 20;

// Why bytes do not give a plist, kNone when they do.
enum class Problem {
    kNone,
    kDamaged,           // not a plist, bad UTF-8, an unexpected root...
    kPastFileSize,      // kMaxFileSize
    kPastDepth,         // kMaxDepth
    kPastValues,        // kMaxValues
    kPastExpandedText,  // kMaxExpandedText
};

// A short phrase for a reader: "it is damaged", "it is past the limit of
// 64 MiB"; "" for kNone.
const char *Describe(Problem problem);

// Whether bytes are a binary plist ("bplist" first), for BinaryPlist.h;
// anything else is taken for XML.
bool IsBinary(std::string_view bytes);

// kNone when the XML text is no larger than kMaxFileSize (kPastFileSize),
// holds no NUL byte (kDamaged), nests containers no deeper than kMaxDepth
// and holds no more than kMaxValues elements, counted on the tags libplist
// sees (what it skips, the check skips). A DOCTYPE with
// an internal subset, or another "<!" declaration than a comment, a CDATA
// section or a DOCTYPE, is kDamaged. Text is not counted: XML holds no
// references, so it cannot expand past the file.
Problem CheckXml(std::string_view bytes);

}  // namespace plistguard

#endif
