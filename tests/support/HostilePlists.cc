/*
 * Builds property lists byte by byte, so that they can hold structures a writer would not emit.
 * The binary builders give each object as a string, its marker from Marker and its references as
 * positions in the list of objects; Assemble then adds header, offset table and trailer. The order
 * of that list must therefore match the indexes written into it. The XML builder wraps its text
 * with DomainDocument instead.
 */
#include "HostilePlists.h"

#include "PrefsFixture.h"

#include <cstdint>
#include <vector>

namespace {

// Big-endian, as binary plists need: Put(out, 0x0102, 4) appends 00 00 01 02. Bytes of value
// beyond width are dropped.
void Put(std::string &out, uint64_t value, unsigned width) {
    for (unsigned k = width; k > 0; k--) out += static_cast<char>((value >> (8 * (k - 1))) & 0xFF);
}

// A marker of kind with its count, the count as a 4-byte integer past 14.
void Marker(std::string &out, unsigned kind, uint64_t count) {
    if (count < 15) {
        out += static_cast<char>(kind << 4 | count);
        return;
    }
    // A low half of 0xF says the count follows as an integer object; 0x12 marks one of 4 bytes.
    // The 33-letter list key starts 5F 12 00 00 00 21.
    out += static_cast<char>(kind << 4 | 0x0F);
    out += '\x12';
    Put(out, count, 4);
}

// Objects given as their bytes, object 0 the top; references of refSize
// bytes, and offsets of 1 byte while they fit, else 4.
std::string Assemble(const std::vector<std::string> &objects, unsigned refSize = 1) {
    std::string body = "bplist00";
    std::vector<uint64_t> offsets;
    for (const std::string &object : objects) {
        offsets.push_back(body.size());
        body += object;
    }
    uint64_t table = body.size();
    // Objects all start before the table, so a table position below 256 proves that each offset
    // fits in one byte.
    unsigned offsetSize = table < 256 ? 1 : 4;
    for (uint64_t offset : offsets) Put(body, offset, offsetSize);
    std::string trailer(6, '\0');
    trailer += static_cast<char>(offsetSize);
    trailer += static_cast<char>(refSize);
    Put(trailer, objects.size(), 8);
    Put(trailer, 0, 8);  // top object
    Put(trailer, table, 8);
    return body + trailer;
}

}  // namespace

// For n = 3 the objects are A2 01 01, A2 02 02 and A0. Indexes take one byte here, so n must lie
// between 1 and 256.
std::string ReferenceBomb(int n) {
    std::vector<std::string> objects;
    for (int i = 0; i < n; i++) {
        std::string array;
        if (i + 1 < n) {
            Marker(array, 0xA, 2);
            array += static_cast<char>(i + 1);
            array += static_cast<char>(i + 1);
        } else {
            Marker(array, 0xA, 0);
        }
        objects.push_back(array);
    }
    return Assemble(objects);
}

std::string SharedChains(int chains, int length) {
    const unsigned refSize = 4;
    auto ascii = [](const std::string &text) {
        std::string object;
        Marker(object, 0x5, text.size());
        return object + text;
    };
    // A dictionary stores its keys' references first, then its values', and counts pairs: {4, 5,
    // 6, 7, 8, 9} pairs 4 with 7, 5 with 8, 6 with 9.
    auto container = [&](unsigned kind, std::vector<uint64_t> refs) {
        std::string object;
        Marker(object, kind, kind == 0xD ? refs.size() / 2 : refs.size());
        for (uint64_t ref : refs) Put(object, ref, refSize);
        return object;
    };
    // Must equal the number of fixed objects below, or the chains' references point at the wrong
    // ones.
    const uint64_t first = 10;  // the first chain's outermost array
    std::vector<uint64_t> heads;
    for (int c = 0; c < chains; c++) heads.push_back(first + uint64_t(c) * length);
    std::vector<std::string> objects = {
        container(0xD, {1, 2}),
        ascii("AutoLaunchedApplicationDictionary"),
        container(0xA, {3}),
        container(0xD, {4, 5, 6, 7, 8, 9}),
        ascii("Path"),
        ascii("Hide"),
        ascii("Extra"),
        ascii("/a"),
        std::string(1, '\x08'),  // false
        container(0xA, heads),
    };
    // With 2 chains of length 3, object 10 leads to 11 and 12, which is empty; 13 leads to 14 and
    // 15, which holds 10 again.
    for (int c = 0; c < chains; c++) {
        for (int i = 0; i < length; i++) {
            uint64_t at = heads[c] + i;
            if (i + 1 < length) objects.push_back(container(0xA, {at + 1}));
            else if (c > 0) objects.push_back(container(0xA, {heads[c - 1]}));
            else objects.push_back(container(0xA, {}));
        }
    }
    return Assemble(objects, refSize);
}

std::string SharedTextBomb(size_t outer, size_t inner, size_t length, char16_t unit) {
    auto ascii = [](const std::string &text) {
        std::string object;
        Marker(object, 0x5, text.size());
        return object + text;
    };
    std::string root, outerArray, entry, innerArray, string;
    Marker(root, 0xD, 1);
    root += "\x01\x02";  // the key, the list
    Marker(outerArray, 0xA, outer);
    outerArray += std::string(outer, '\x03');
    Marker(entry, 0xD, 1);
    entry += "\x04\x05";  // "Extra", the inner array
    Marker(innerArray, 0xA, inner);
    innerArray += std::string(inner, '\x06');
    bool isAscii = unit < 0x80;
    Marker(string, isAscii ? 0x5 : 0x6, length);
    for (size_t i = 0; i < length; i++) Put(string, unit, isAscii ? 1 : 2);
    // This order gives the indexes used above: 3 is the entry, 5 the inner array, 6 the string.
    return Assemble(
        {root, ascii("AutoLaunchedApplicationDictionary"), outerArray, entry, ascii("Extra"), innerArray, string});
}

std::string NestingBehind(int depth, int every, const std::string &before, const std::string &after) {
    std::string hidden;
    // For depth 4 and every 2, four closing tags follow levels 2 and 4, more than the two opened
    // since the last block, so a naive count cannot build up. every must not be 0.
    for (int k = 0; k < 2 * every; k++) hidden += "</array>";
    std::string open, close;
    for (int level = 1; level <= depth; level++) {
        open += "<array>";
        if (level % every == 0) open += before + hidden + after;
        close += "</array>";
    }
    return DomainDocument("<array>" + Entry("/a", false) + "</array><key>Deep</key>" + open + close);
}
