#include "BinaryPlist.h"

#include "CFContainers.h"
#include "CFScalars.h"
#include "CFStringInternal.h"

#include <cstring>
#include <unordered_map>
#include <vector>

namespace binaryplist {

namespace {

constexpr size_t kTrailerSize = 32;
constexpr unsigned kMaxDepth = 512;

uint64_t ReadBE(const unsigned char *p, unsigned n) {
    uint64_t v = 0;
    for (unsigned k = 0; k < n; k++) v = (v << 8) | p[k];
    return v;
}

class Decoder {
public:
    explicit Decoder(std::string_view bytes)
        : data_(reinterpret_cast<const unsigned char *>(bytes.data())), size_(bytes.size()) {}

    ~Decoder() {
        for (CFTypeRef object : objects_)
            if (object != nullptr) CFRelease(object);
    }

    CFPropertyListRef Run() {
        if (size_ < 8 + kTrailerSize || std::memcmp(data_, "bplist00", 8) != 0) return nullptr;
        const unsigned char *t = data_ + size_ - kTrailerSize;
        offsetSize_ = t[6];
        refSize_ = t[7];
        count_ = ReadBE(t + 8, 8);
        uint64_t top = ReadBE(t + 16, 8);
        tableOffset_ = ReadBE(t + 24, 8);
        uint64_t tableEnd = size_ - kTrailerSize;
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8 || count_ == 0 || top >= count_ ||
            tableOffset_ < 8 || tableOffset_ > tableEnd || count_ > (tableEnd - tableOffset_) / offsetSize_)
            return nullptr;
        objects_.assign(count_, nullptr);
        onPath_.assign(count_, false);
        CFTypeRef root = Object(top, 0);
        return root != nullptr ? CFRetain(root) : nullptr;
    }

private:
    // The object numbered index, decoded once and borrowed from objects_.
    CFTypeRef Object(uint64_t index, unsigned depth) {
        if (index >= count_ || depth > kMaxDepth || onPath_[index]) return nullptr;
        if (objects_[index] != nullptr) return objects_[index];
        uint64_t at = ReadBE(data_ + tableOffset_ + index * offsetSize_, offsetSize_);
        if (at < 8 || at >= tableOffset_) return nullptr;
        onPath_[index] = true;
        objects_[index] = Decode(at, depth);
        onPath_[index] = false;
        return objects_[index];
    }

    // The length that follows a marker whose low nibble is 0xF, or the
    // nibble itself; pos moves past it.
    bool Length(unsigned char marker, uint64_t &pos, uint64_t &length) {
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

    CFTypeRef Decode(uint64_t at, unsigned depth) {
        unsigned char marker = data_[at];
        uint64_t pos = at + 1;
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
        case 0x4: {
            uint64_t length;
            if (!Length(marker, pos, length) || !Fits(pos, length, 1)) return nullptr;
            return CFDataCreate(nullptr, data_ + pos, static_cast<CFIndex>(length));
        }
        case 0x5: {
            uint64_t length;
            if (!Length(marker, pos, length) || !Fits(pos, length, 1)) return nullptr;
            std::string text(reinterpret_cast<const char *>(data_ + pos), length);
            for (unsigned char c : text)
                if (c >= 0x80) return nullptr;
            return CFStringCreateFromUTF8(std::move(text));
        }
        case 0x6: {
            uint64_t units;
            if (!Length(marker, pos, units) || !Fits(pos, units, 2)) return nullptr;
            return CFStringCreateWithBytes(nullptr, data_ + pos, static_cast<CFIndex>(units * 2),
                                           kCFStringEncodingUTF16BE, false);
        }
        case 0x8: {
            unsigned width = (marker & 0x0F) + 1u;
            if (width > 8 || !Fits(pos, width, 1)) return nullptr;
            return CFKeyedArchiverUIDCreate(ReadBE(data_ + pos, width));
        }
        case 0xA: {
            uint64_t count;
            if (!Length(marker, pos, count) || !Fits(pos, count, refSize_)) return nullptr;
            auto *array = static_cast<__CFArray *>(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
            array->values.reserve(count);
            for (uint64_t i = 0; i < count; i++) {
                CFTypeRef item = Object(ReadBE(data_ + pos + i * refSize_, refSize_), depth + 1);
                if (item == nullptr) {
                    CFRelease(array);
                    return nullptr;
                }
                CFArrayAppendValue(array, item);
            }
            CFMarkImmutable(array);
            return array;
        }
        case 0xD: {
            uint64_t count;
            if (!Length(marker, pos, count) || !Fits(pos, count, 2 * uint64_t{refSize_})) return nullptr;
            auto *dict = static_cast<__CFDictionary *>(CFDictionaryCreateMutable(
                nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
            dict->pairs.reserve(count);
            const unsigned char *values = data_ + pos + count * refSize_;
            for (uint64_t i = 0; i < count; i++) {
                CFTypeRef key = Object(ReadBE(data_ + pos + i * refSize_, refSize_), depth + 1);
                CFTypeRef value = Object(ReadBE(values + i * refSize_, refSize_), depth + 1);
                if (key == nullptr || value == nullptr || CFGetTypeID(key) != kCFStringTypeID) {
                    CFRelease(dict);
                    return nullptr;
                }
                CFDictionarySetValue(dict, key, value);  // a repeated key: the last one wins
            }
            CFMarkImmutable(dict);
            return dict;
        }
        default:  // sets, and types this layer has no object for
            return nullptr;
        }
    }

    const unsigned char *data_;
    size_t size_;
    unsigned offsetSize_ = 0, refSize_ = 0;
    uint64_t count_ = 0, tableOffset_ = 0;
    std::vector<CFTypeRef> objects_;  // owned; NULL until decoded
    std::vector<bool> onPath_;        // a container met again inside itself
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
        bool ascii = true;
        for (unsigned char c : text) ascii &= c < 0x80;
        if (ascii) {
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

CFPropertyListRef Decode(std::string_view bytes) { return Decoder(bytes).Run(); }

bool Encode(CFPropertyListRef value, std::string &out) { return Encoder().Run(value, out); }

}  // namespace binaryplist
