#include "PlistGuard.h"

#include <vector>

namespace plistguard {

bool IsBinary(std::string_view bytes) { return bytes.substr(0, 6) == "bplist"; }

bool XmlWithinLimits(std::string_view s) {
    // XML text cannot hold a NUL; libplist would cut the string at it and a
    // later write would store the cut text.
    if (s.find('\0') != std::string_view::npos) return false;
    unsigned depth = 0;
    uint64_t elements = 0;
    size_t i = 0;
    while ((i = s.find('<', i)) != std::string_view::npos) {
        std::string_view rest = s.substr(i);
        if (rest.substr(0, 4) == "<!--") {
            size_t end = s.find("-->", i + 4);
            if (end == std::string_view::npos) return true;  // libplist rejects it
            i = end + 3;
            continue;
        }
        if (rest.substr(0, 9) == "<![CDATA[") {
            size_t end = s.find("]]>", i + 9);
            if (end == std::string_view::npos) return true;
            i = end + 3;
            continue;
        }
        size_t close = s.find('>', i);
        if (close == std::string_view::npos) return true;
        std::string_view tag = s.substr(i + 1, close - i - 1);
        i = close + 1;
        if (tag.empty() || tag[0] == '?' || tag[0] == '!') continue;
        bool closing = tag[0] == '/';
        bool selfClosing = tag.back() == '/';
        std::string_view name = closing ? tag.substr(1) : tag;
        bool container = name.substr(0, 5) == "array" || name.substr(0, 4) == "dict";
        if (closing) {
            if (container && depth > 0) depth--;
            continue;
        }
        if (++elements > kMaxValues) return false;
        if (container && !selfClosing && ++depth > kMaxDepth) return false;
    }
    return true;
}

namespace {

uint64_t ReadBE(const unsigned char *p, unsigned n) {
    uint64_t v = 0;
    for (unsigned k = 0; k < n; k++) v = (v << 8) | p[k];
    return v;
}

struct BinaryPlist {
    const unsigned char *data;
    size_t size;
    unsigned offsetSize, refSize;
    uint64_t numObjects, top, tableOffset;

    bool Offset(uint64_t object, uint64_t &out) const {
        out = ReadBE(data + tableOffset + object * offsetSize, offsetSize);
        return out >= 8 && out < tableOffset;
    }

    // Where the references of an object start and how many it holds (0 for
    // anything but a container); false when malformed.
    bool References(uint64_t object, uint64_t &first, uint64_t &refs) const {
        uint64_t at;
        refs = 0;
        if (!Offset(object, at)) return false;
        unsigned char marker = data[at];
        unsigned kind = marker >> 4;
        if (kind != 0xA && kind != 0xC && kind != 0xD) return true;  // not a container
        uint64_t count = marker & 0x0F;
        uint64_t pos = at + 1;
        if (count == 0x0F) {  // the count follows as an integer object
            if (pos >= tableOffset) return false;
            unsigned char intMarker = data[pos];
            if ((intMarker >> 4) != 0x1) return false;
            unsigned width = 1u << (intMarker & 0x0F);
            if (width > 8 || pos + 1 + width > tableOffset) return false;
            count = ReadBE(data + pos + 1, width);
            pos += 1 + width;
        }
        if (count > size) return false;
        refs = kind == 0xD ? count * 2 : count;
        if (pos + refs * refSize > tableOffset) return false;
        first = pos;
        return true;
    }

    uint64_t Reference(uint64_t first, uint64_t i) const { return ReadBE(data + first + i * refSize, refSize); }
};

}  // namespace

bool BinaryWithinLimits(std::string_view bytes) {
    constexpr size_t kTrailer = 32;
    if (bytes.size() < 8 + kTrailer) return false;
    auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    const unsigned char *t = data + bytes.size() - kTrailer;
    BinaryPlist p{data, bytes.size(), t[6], t[7], ReadBE(t + 8, 8), ReadBE(t + 16, 8), ReadBE(t + 24, 8)};
    if (p.offsetSize < 1 || p.offsetSize > 8 || p.refSize < 1 || p.refSize > 8) return false;
    if (p.numObjects == 0 || p.top >= p.numObjects) return false;
    uint64_t tableEnd = bytes.size() - kTrailer;
    if (p.tableOffset < 8 || p.tableOffset > tableEnd || p.numObjects > (tableEnd - p.tableOffset) / p.offsetSize)
        return false;

    // Depth-first walk without recursion. expanded[i] is the size of object
    // i's tree with every reference expanded, as libplist will build it;
    // state 1 marks an object on the current path, so meeting it again is a
    // cycle.
    std::vector<uint64_t> expanded(p.numObjects, 0);
    std::vector<uint8_t> state(p.numObjects, 0);  // 0 new, 1 on path, 2 done
    struct Frame {
        uint64_t object, first, refs, next, total;
    };
    std::vector<Frame> stack;
    auto push = [&](uint64_t object) -> bool {
        Frame f{object, 0, 0, 0, 1};
        if (!p.References(object, f.first, f.refs)) return false;
        state[object] = 1;
        stack.push_back(f);
        return stack.size() <= kMaxDepth + 1;
    };
    if (!push(p.top)) return false;
    while (!stack.empty()) {
        Frame &f = stack.back();
        if (f.next < f.refs) {
            uint64_t child = p.Reference(f.first, f.next++);
            if (child >= p.numObjects || state[child] == 1) return false;
            if (state[child] == 2) {
                f.total += expanded[child];
                if (f.total > kMaxValues) return false;
                continue;
            }
            if (!push(child)) return false;
            continue;
        }
        uint64_t object = f.object, total = f.total;
        expanded[object] = total;
        state[object] = 2;
        stack.pop_back();
        if (!stack.empty()) {
            stack.back().total += total;
            if (stack.back().total > kMaxValues) return false;
        }
    }
    return true;
}

}  // namespace plistguard
