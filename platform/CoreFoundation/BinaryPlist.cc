#include "BinaryPlist.h"

#include "CFContainers.h"
#include "CFScalars.h"
#include "CFStringInternal.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace binaryplist {

namespace {

using plistguard::kMaxDepth;
using plistguard::kMaxExpandedText;
using plistguard::kMaxValues;
using plistguard::Problem;

constexpr size_t kTrailerSize = 32;

uint64_t ReadBE(const unsigned char *p, unsigned n) {
    uint64_t v = 0;
    for (unsigned k = 0; k < n; k++) v = (v << 8) | p[k];
    return v;
}

// The UTF-8 size of n UTF-16 units (big-endian), as the string is held
// once read: a surrogate is half of a 4-byte character.
uint64_t Utf8Size(const unsigned char *units, uint64_t n) {
    uint64_t bytes = 0;
    for (uint64_t i = 0; i < n; i++) {
        unsigned u = units[2 * i] << 8 | units[2 * i + 1];
        bytes += u < 0x80 ? 1 : u < 0x800 || (u >= 0xD800 && u < 0xE000) ? 2 : 3;
    }
    return bytes;
}

// One walk over the file both checks it and builds its objects. Shared
// references cost nothing here, but any reader that copies or walks what we
// hand out (the JSON output, an XML write, a comparison) expands each into a
// copy: the walk sums the expanded tree as it goes, each shared object once,
// so that a small file that would expand past a limit is refused in time
// linear in the file. Depth too: a shared object met again deeper down
// nests its whole tree that much deeper, so each object keeps the height of
// its tree.
//
// A fault in the structure (an offset, a length or a reference out of
// range, a container inside itself) or a limit ends the walk there. A value
// we have no object for (a set, an unknown marker, text that is not text)
// only ends the building: the walk goes on, so that a file past a limit is
// told as such whatever else it holds.
class Decoder {
public:
    explicit Decoder(std::string_view bytes)
        : data_(reinterpret_cast<const unsigned char *>(bytes.data())), size_(bytes.size()) {}

    ~Decoder() {
        for (const Reached &r : reached_)
            if (r.object != nullptr) CFRelease(r.object);
    }

    CFPropertyListRef Run(Problem *problem) {
        Problem found = Walk();
        if (found == Problem::kNone && (damaged_ || root_ == nullptr)) found = Problem::kDamaged;
        if (problem != nullptr) *problem = found;
        return found == Problem::kNone ? CFRetain(root_) : nullptr;
    }

private:
    // An object met in the walk: its tree once every reference is
    // expanded (both fit 32 bits within the limits), and what was built.
    struct Reached {
        CFTypeRef object = nullptr;  // owned; NULL once the building has stopped
        uint32_t values = 0, text = 0;
        uint16_t height = 0;  // levels below it once expanded, at most kMaxDepth
        bool onPath = true;   // until its tree is walked: meeting it again is a cycle
    };
    static_assert(kMaxDepth < (1u << 16));
    static_assert(kMaxValues < (uint64_t{1} << 32) && kMaxExpandedText < (uint64_t{1} << 32));

    // A container's place in the file: where its references start, how many.
    struct Refs {
        uint64_t first = 0, count = 0;
    };

    Problem Walk() {
        if (size_ > plistguard::kMaxFileSize) return Problem::kPastFileSize;
        if (size_ < 8 + kTrailerSize) return Problem::kDamaged;
        damaged_ = std::memcmp(data_, "bplist00", 8) != 0;
        const unsigned char *t = data_ + size_ - kTrailerSize;
        offsetSize_ = t[6];
        refSize_ = t[7];
        count_ = ReadBE(t + 8, 8);
        uint64_t top = ReadBE(t + 16, 8);
        tableOffset_ = ReadBE(t + 24, 8);
        uint64_t tableEnd = size_ - kTrailerSize;
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8 || count_ == 0 || top >= count_ ||
            tableOffset_ < 8 || tableOffset_ > tableEnd || count_ > (tableEnd - tableOffset_) / offsetSize_)
            return Problem::kDamaged;
        // 4 bytes for each object the file claims; what is kept of an object
        // the walk reaches is bounded by the limit on values.
        slot_.assign(count_, 0);
        uint32_t root = 0;
        Problem problem = Visit(top, 0, root);
        if (problem == Problem::kNone) root_ = reached_[root].object;
        return problem;
    }

    // Walks the object numbered index, first met depth containers down, and
    // builds it unless the building has stopped; at receives its place in
    // reached_.
    Problem Visit(uint64_t index, unsigned depth, uint32_t &at) {
        uint64_t offset = ReadBE(data_ + tableOffset_ + index * offsetSize_, offsetSize_);
        if (offset < 8 || offset >= tableOffset_) return Problem::kDamaged;
        unsigned char marker = data_[offset];
        uint64_t pos = offset + 1, length = 0;
        uint64_t text = 0;
        Refs refs;
        unsigned kind = marker >> 4;
        if (kind == 0x4 || kind == 0x5 || kind == 0x6 || kind == 0xA || kind == 0xC || kind == 0xD) {
            if (!Length(marker, pos, length) || length > size_) return Problem::kDamaged;
            uint64_t unit = kind == 0x6                 ? 2
                            : kind == 0xA || kind == 0xC ? refSize_
                            : kind == 0xD                ? 2 * uint64_t{refSize_}
                                                         : 1;
            if (pos + length * unit > tableOffset_) return Problem::kDamaged;
            if (kind == 0x4 || kind == 0x5) text = length;
            else if (kind == 0x6) text = Utf8Size(data_ + pos, length);
            else refs = {pos, kind == 0xD ? length * 2 : length};
        }
        if (text > kMaxExpandedText) return Problem::kPastExpandedText;
        at = static_cast<uint32_t>(reached_.size());
        slot_[index] = at + 1;
        reached_.push_back(Reached{});
        if (depth > kMaxDepth) return Problem::kPastDepth;

        uint64_t values = 1;
        unsigned height = 0;
        std::vector<CFTypeRef> children;  // borrowed from reached_
        if (!damaged_) children.reserve(std::min(refs.count, kMaxValues));
        for (uint64_t i = 0; i < refs.count; i++) {
            uint64_t child = ReadBE(data_ + refs.first + i * refSize_, refSize_);
            if (child >= count_) return Problem::kDamaged;
            uint32_t childAt = slot_[child] - 1;
            if (slot_[child] == 0) {
                if (Problem problem = Visit(child, depth + 1, childAt); problem != Problem::kNone) return problem;
            } else if (reached_[childAt].onPath) {
                return Problem::kDamaged;
            } else if (depth + 1 + reached_[childAt].height > kMaxDepth) {
                return Problem::kPastDepth;  // met again deeper than where it was walked
            }
            height = std::max(height, 1u + reached_[childAt].height);
            values += reached_[childAt].values;
            text += reached_[childAt].text;
            if (values > kMaxValues) return Problem::kPastValues;
            if (text > kMaxExpandedText) return Problem::kPastExpandedText;
            if (!damaged_) children.push_back(reached_[childAt].object);
        }
        Reached &done = reached_[at];
        done.values = static_cast<uint32_t>(values);
        done.text = static_cast<uint32_t>(text);
        done.height = static_cast<uint16_t>(height);
        done.onPath = false;
        if (!damaged_) done.object = Build(marker, pos, length, children);
        damaged_ |= done.object == nullptr;
        return Problem::kNone;
    }

    // The length that follows a marker whose low nibble is 0xF, or the
    // nibble itself; pos moves past it.
    bool Length(unsigned char marker, uint64_t &pos, uint64_t &length) const {
        length = marker & 0x0F;
        if (length != 0x0F) return true;
        if (pos >= tableOffset_) return false;
        unsigned char intMarker = data_[pos];
        unsigned width = 1u << (intMarker & 0x0F);
        if ((intMarker >> 4) != 0x1 || width > 8 || pos + 1 + width > tableOffset_) return false;
        length = ReadBE(data_ + pos + 1, width);
        pos += 1 + width;
        return true;
    }

    bool Fits(uint64_t pos, uint64_t count, uint64_t unit) const {
        return count <= tableOffset_ && pos + count * unit <= tableOffset_;
    }

    // A new object for marker, whose bytes start at pos; the walk has checked
    // its length, when it has one, and built its children. NULL when we have
    // no object for it.
    CFTypeRef Build(unsigned char marker, uint64_t pos, uint64_t length, const std::vector<CFTypeRef> &children) {
        switch (marker >> 4) {
        case 0x0:
            if (marker == 0x08) return kCFBooleanFalse;
            if (marker == 0x09) return kCFBooleanTrue;
            return nullptr;
        case 0x1: {
            unsigned width = 1u << (marker & 0x0F);
            if (width > 16 || !Fits(pos, width, 1)) return nullptr;
            // 16-byte integers carry the value in their low 8 bytes.
            uint64_t bits = width == 16 ? ReadBE(data_ + pos + 8, 8) : ReadBE(data_ + pos, width);
            return CFNumberCreateWithBits(bits);
        }
        case 0x2: {
            unsigned width = 1u << (marker & 0x0F);
            if ((width != 4 && width != 8) || !Fits(pos, width, 1)) return nullptr;
            uint64_t bits = ReadBE(data_ + pos, width);
            double value;
            if (width == 4) {
                float f;
                uint32_t b32 = static_cast<uint32_t>(bits);
                std::memcpy(&f, &b32, 4);
                value = f;
            } else {
                std::memcpy(&value, &bits, 8);
            }
            return CFNumberCreate(nullptr, kCFNumberDoubleType, &value);
        }
        case 0x3: {
            if (marker != 0x33 || !Fits(pos, 8, 1)) return nullptr;
            uint64_t bits = ReadBE(data_ + pos, 8);
            double at2001;
            std::memcpy(&at2001, &bits, 8);
            return CFDateCreate(nullptr, at2001);
        }
        case 0x4:
            return CFDataCreate(nullptr, data_ + pos, static_cast<CFIndex>(length));
        case 0x5: {
            std::string text(reinterpret_cast<const char *>(data_ + pos), length);
            if (!CFIsASCII(text)) return nullptr;
            return CFStringCreateFromUTF8(std::move(text));
        }
        case 0x6:
            return CFStringCreateWithBytes(nullptr, data_ + pos, static_cast<CFIndex>(length * 2),
                                           kCFStringEncodingUTF16BE, false);
        case 0x8: {
            unsigned width = (marker & 0x0F) + 1u;
            if (width > 8 || !Fits(pos, width, 1)) return nullptr;
            return CFKeyedArchiverUIDCreate(ReadBE(data_ + pos, width));
        }
        case 0xA: {
            auto *array = static_cast<__CFArray *>(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
            array->values.reserve(children.size());
            for (CFTypeRef item : children) CFArrayAppendValue(array, item);
            return CFMakeImmutableOrRelease(array, true);
        }
        case 0xD: {
            auto *dict = static_cast<__CFDictionary *>(CFDictionaryCreateMutable(
                nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
            size_t count = children.size() / 2;
            dict->pairs.reserve(count);
            bool ok = true;
            for (size_t i = 0; i < count && ok; i++) {
                ok = CFGetTypeID(children[i]) == kCFStringTypeID;
                // a repeated key: the last one wins
                if (ok) CFDictionarySetValue(dict, children[i], children[count + i]);
            }
            return CFMakeImmutableOrRelease(dict, ok);
        }
        default:  // sets, and types this layer has no object for
            return nullptr;
        }
    }

    const unsigned char *data_;
    size_t size_;
    unsigned offsetSize_ = 0, refSize_ = 0;
    uint64_t count_ = 0, tableOffset_ = 0;
    std::vector<uint32_t> slot_;    // per object: 0 until reached, then 1 + its place in reached_
    std::vector<Reached> reached_;  // in the order met
    bool damaged_ = false;          // a value we have no object for: nothing more is built
    CFTypeRef root_ = nullptr;      // borrowed from reached_
};

unsigned BytesFor(uint64_t v) {
    unsigned n = 1;
    while (n < 8 && (v >> (8 * n)) != 0) n++;
    return n;
}

class Encoder {
public:
    bool Run(CFPropertyListRef root, std::string &out) {
        if (Number(root, 0) == kFailed) return false;
        refSize_ = BytesFor(order_.size());
        std::string body = "bplist00";
        std::vector<uint64_t> offsets;
        offsets.reserve(order_.size());
        for (uint64_t number = 0; number < order_.size(); number++) {
            offsets.push_back(body.size());
            Write(number, body);
        }
        uint64_t tableOffset = body.size();
        unsigned offsetSize = BytesFor(tableOffset);
        for (uint64_t o : offsets) Put(body, o, offsetSize);
        std::string trailer(6, '\0');
        trailer += static_cast<char>(offsetSize);
        trailer += static_cast<char>(refSize_);
        Put(trailer, order_.size(), 8);
        Put(trailer, 0, 8);  // the root is object 0
        Put(trailer, tableOffset, 8);
        out.append(body).append(trailer);
        return true;
    }

private:
    static constexpr uint64_t kFailed = ~uint64_t{0};

    static void Put(std::string &out, uint64_t v, unsigned width) {
        for (unsigned k = width; k > 0; k--) out += static_cast<char>((v >> (8 * (k - 1))) & 0xFF);
    }

    static void Marker(std::string &out, unsigned kind, uint64_t length) {
        if (length < 15) {
            out += static_cast<char>(kind << 4 | length);
            return;
        }
        out += static_cast<char>(kind << 4 | 0x0F);
        unsigned width = BytesFor(length), log = width <= 1 ? 0 : width <= 2 ? 1 : width <= 4 ? 2 : 3;
        out += static_cast<char>(0x10 | log);
        Put(out, length, 1u << log);
    }

    // Numbers the objects depth first, containers before what they hold;
    // equal strings (the keys every entry repeats) and the booleans share a
    // number.
    uint64_t Number(CFTypeRef value, unsigned depth) {
        if (depth > kMaxDepth) return kFailed;
        CFTypeID type = CFGetTypeID(value);
        if (type == kCFStringTypeID) {
            auto [it, added] = strings_.emplace(CFStringText(static_cast<CFStringRef>(value)), order_.size());
            if (added) order_.push_back(value);
            return it->second;
        }
        if (type == kCFBooleanTypeID) {
            auto [it, added] = shared_.emplace(value, order_.size());
            if (added) order_.push_back(value);
            return it->second;
        }
        uint64_t number = order_.size();
        order_.push_back(value);
        if (type == kCFArrayTypeID) {
            std::vector<uint64_t> refs;
            for (const void *item : static_cast<const __CFArray *>(value)->values) {
                uint64_t n = Number(item, depth + 1);
                if (n == kFailed) return kFailed;
                refs.push_back(n);
            }
            refs_[number] = std::move(refs);
        } else if (type == kCFDictionaryTypeID) {
            auto *d = static_cast<const __CFDictionary *>(value);
            std::vector<uint64_t> keys, values;
            for (auto &[key, item] : d->pairs) {
                if (CFGetTypeID(key) != kCFStringTypeID) return kFailed;
                keys.push_back(Number(key, depth + 1));
                uint64_t n = Number(item, depth + 1);
                if (n == kFailed) return kFailed;
                values.push_back(n);
            }
            keys.insert(keys.end(), values.begin(), values.end());
            refs_[number] = std::move(keys);
        } else if (type != kCFNumberTypeID && type != kCFDataTypeID && type != kCFDateTypeID &&
                   type != kCFKeyedArchiverUIDTypeID) {
            return kFailed;
        }
        return number;
    }

    void Write(uint64_t number, std::string &out) {
        CFTypeRef value = order_[number];
        CFTypeID type = CFGetTypeID(value);
        if (type == kCFBooleanTypeID) {
            out += value == kCFBooleanTrue ? '\x09' : '\x08';
        } else if (type == kCFNumberTypeID) {
            auto *n = static_cast<const __CFNumber *>(value);
            if (n->isFloat) {
                uint64_t bits;
                std::memcpy(&bits, &n->real, 8);
                out += '\x23';
                Put(out, bits, 8);
            } else if (n->integer < 0 || n->integer > 0xFFFFFFFFLL) {
                out += '\x13';  // 8 bytes, signed
                Put(out, static_cast<uint64_t>(n->integer), 8);
            } else {
                unsigned width = BytesFor(static_cast<uint64_t>(n->integer));
                unsigned log = width <= 1 ? 0 : width <= 2 ? 1 : 2;
                out += static_cast<char>(0x10 | log);
                Put(out, static_cast<uint64_t>(n->integer), 1u << log);
            }
        } else if (type == kCFDateTypeID) {
            double at = static_cast<const __CFDate *>(value)->at;
            uint64_t bits;
            std::memcpy(&bits, &at, 8);
            out += '\x33';
            Put(out, bits, 8);
        } else if (type == kCFDataTypeID) {
            auto &bytes = static_cast<const __CFData *>(value)->bytes;
            Marker(out, 0x4, bytes.size());
            out.append(reinterpret_cast<const char *>(bytes.data()), bytes.size());
        } else if (type == kCFKeyedArchiverUIDTypeID) {
            uint64_t v = CFKeyedArchiverUIDGetValue(value);
            unsigned width = BytesFor(v);
            out += static_cast<char>(0x80 | (width - 1));
            Put(out, v, width);
        } else if (type == kCFStringTypeID) {
            WriteString(CFStringText(static_cast<CFStringRef>(value)), out);
        } else {
            const std::vector<uint64_t> &refs = refs_[number];
            bool isDict = type == kCFDictionaryTypeID;
            Marker(out, isDict ? 0xD : 0xA, isDict ? refs.size() / 2 : refs.size());
            for (uint64_t r : refs) Put(out, r, refSize_);
        }
    }

    static void WriteString(const std::string &text, std::string &out) {
        if (CFIsASCII(text)) {
            Marker(out, 0x5, text.size());
            out += text;
            return;
        }
        std::string utf16;
        size_t i = 0;
        while (i < text.size()) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            unsigned len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            uint32_t cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
            for (unsigned k = 1; k < len; k++) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            i += len;
            if (cp >= 0x10000) {
                cp -= 0x10000;
                Put(utf16, 0xD800 + (cp >> 10), 2);
                Put(utf16, 0xDC00 + (cp & 0x3FF), 2);
            } else {
                Put(utf16, cp, 2);
            }
        }
        Marker(out, 0x6, utf16.size() / 2);
        out += utf16;
    }

    std::vector<CFTypeRef> order_;  // borrowed
    std::unordered_map<std::string, uint64_t> strings_;
    std::unordered_map<CFTypeRef, uint64_t> shared_;
    std::unordered_map<uint64_t, std::vector<uint64_t>> refs_;
    unsigned refSize_ = 1;
};

}  // namespace

CFPropertyListRef Decode(std::string_view bytes, plistguard::Problem *problem) { return Decoder(bytes).Run(problem); }

bool Encode(CFPropertyListRef value, std::string &out) { return Encoder().Run(value, out); }

}  // namespace binaryplist
