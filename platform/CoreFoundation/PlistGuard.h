// Checks on the bytes of a plist before libplist sees them. libplist expands
// every reference of a binary plist into a copy and frees nested containers
// recursively, so a small hostile file can take all memory or the whole
// stack. A file past any limit here is treated as one that cannot be parsed,
// and the check says which limit it met so that a reader can be told.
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

bool IsBinary(std::string_view bytes);

// kNone when the XML text holds no NUL byte (kDamaged), nests containers no
// deeper than kMaxDepth and holds no more than kMaxValues elements, counted
// on the tags libplist sees (what it skips, the check skips). A DOCTYPE with
// an internal subset, or another "<!" declaration than a comment, a CDATA
// section or a DOCTYPE, is kDamaged. Text is not counted: XML holds no
// references, so it cannot expand past the file.
Problem CheckXml(std::string_view bytes);

// kNone when the binary plist is structurally sound (trailer, offsets and
// references in range, no container that contains itself; else kDamaged)
// and its expanded tree stays within kMaxDepth, kMaxValues and
// kMaxExpandedText (UTF-16 strings counted at their UTF-8 size).
Problem CheckBinary(std::string_view bytes);

}  // namespace plistguard

#endif
