// Checks on the bytes of a plist before libplist sees them. libplist expands
// every reference of a binary plist into a copy and frees nested containers
// recursively, so a small hostile file can take all memory or the whole
// stack. A file past any limit here is treated as one that cannot be parsed.
#ifndef LOGINNOTICE_PLISTGUARD_H
#define LOGINNOTICE_PLISTGUARD_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace plistguard {

constexpr size_t kMaxFileSize = 64u << 20;  // far above any real login-item list
constexpr unsigned kMaxDepth = 512;          // containers inside containers
constexpr uint64_t kMaxValues = 4'000'000;   // values after references are expanded

bool IsBinary(std::string_view bytes);

// True when the XML text holds no NUL byte, nests containers no deeper than
// kMaxDepth and holds no more than kMaxValues elements.
bool XmlWithinLimits(std::string_view bytes);

// True when the binary plist is structurally sound (trailer, offsets and
// references in range, no container that contains itself) and its expanded
// tree stays within kMaxDepth and kMaxValues.
bool BinaryWithinLimits(std::string_view bytes);

}  // namespace plistguard

#endif
