// The binary plist codec against itself and against libplist: every value
// type survives a round trip, and what one writes the other reads the same.
#include "BinaryPlist.h"
#include "LoginItems.h"
#include "RemoveLoginItemsWithPath.h"
#include "PlistCodec.h"
#include "PrefsFixture.h"

#include <plist/plist.h>

#include <string>

namespace {

// A document with every value type, counts on both sides of the 15 that a
// marker can hold, text outside ASCII and outside the BMP, and keys that
// repeat.
const std::string kAllTypes = DomainDocument(
    "<array>\n" + Entry("/Applications/Caf\xC3\xA9 \xF0\x9F\x98\x80.app", true) + Entry("", false) +
    "<dict><key>Blob</key><data>AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=</data>"
    "<key>Empty</key><data></data><key>Small</key><integer>7</integer>"
    "<key>Byte</key><integer>255</integer><key>Short</key><integer>65535</integer>"
    "<key>Word</key><integer>4294967295</integer><key>Big</key><integer>4294967296</integer>"
    "<key>Negative</key><integer>-42</integer><key>Real</key><real>-0.125</real>"
    "<key>When</key><date>2024-02-29T12:34:56Z</date><key>Nested</key>"
    "<array><array/><dict/><string>x</string></array></dict>\n"
    "<array><integer>0</integer><integer>1</integer><integer>2</integer><integer>3</integer><integer>4</integer>"
    "<integer>5</integer><integer>6</integer><integer>7</integer><integer>8</integer><integer>9</integer>"
    "<integer>10</integer><integer>11</integer><integer>12</integer><integer>13</integer><integer>14</integer>"
    "<integer>15</integer><integer>16</integer></array>\n"
    "<string>A string of more than fifteen characters</string>\n</array>\n");

class BinaryPlistTest : public PrefsTest {};

TEST_F(BinaryPlistTest, EveryValueTypeSurvivesOurRoundTrip) {
    CFPropertyListRef original = plistcodec::CreateFromBytes(kAllTypes, true, nullptr);
    ASSERT_NE(original, nullptr);
    std::string bytes;
    ASSERT_TRUE(binaryplist::Encode(original, bytes));
    EXPECT_EQ(bytes.substr(0, 8), "bplist00");
    CFPropertyListRef back = binaryplist::Decode(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(CFEqual(original, back));
    CFRelease(back);
    CFRelease(original);
}

std::string LibplistXml(plist_t root) {
    char *xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    std::string out(xml, length);
    plist_to_xml_free(xml);
    return out;
}

TEST_F(BinaryPlistTest, LibplistReadsWhatWeWriteAsItReadsTheXml) {
    plist_t fromXml = nullptr;
    plist_from_xml(kAllTypes.data(), static_cast<uint32_t>(kAllTypes.size()), &fromXml);
    ASSERT_NE(fromXml, nullptr);

    CFPropertyListRef ours = plistcodec::CreateFromBytes(kAllTypes, true, nullptr);
    std::string bytes;
    ASSERT_TRUE(binaryplist::Encode(ours, bytes));
    plist_t fromOurBinary = nullptr;
    plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &fromOurBinary);
    ASSERT_NE(fromOurBinary, nullptr);
    EXPECT_EQ(LibplistXml(fromOurBinary), LibplistXml(fromXml));

    // And the other way: libplist's binary read by us equals our XML read.
    CFPropertyListRef fromTheirBinary = binaryplist::Decode(ToBinary(kAllTypes));
    ASSERT_NE(fromTheirBinary, nullptr);
    EXPECT_TRUE(CFEqual(fromTheirBinary, ours));

    CFRelease(fromTheirBinary);
    CFRelease(ours);
    plist_free(fromOurBinary);
    plist_free(fromXml);
}

TEST_F(BinaryPlistTest, LongListRoundTripsThroughTheService) {
    std::string body;
    for (int i = 0; i < 70000; i++) body += Entry("/opt/Item" + std::to_string(i) + ".app", i % 3 == 0);
    WriteFileBytes(UserListPath(), ToBinary(ListDocument(body)));  // references need 3 bytes
    CFPropertyListRef before = plistcodec::CreateFromBytes(ReadFileBytes(UserListPath()), true, nullptr);
    ASSERT_NE(before, nullptr);
    std::string bytes;
    ASSERT_TRUE(binaryplist::Encode(before, bytes));
    CFPropertyListRef after = binaryplist::Decode(bytes);
    ASSERT_NE(after, nullptr);
    EXPECT_TRUE(CFEqual(before, after));
    CFRelease(after);
    CFRelease(before);
}

// A binary file can hold a path with a NUL in it; read as a C string it
// would pass for the part before the NUL, and a removal by path would take
// it for that path.
TEST_F(BinaryPlistTest, PathHoldingANulIsNotReadAsItsFirstPart) {
    const std::string own = "/Applications/X.app";
    const std::string sneaky = own + std::string(1, '\0') + "/more";
    CFStringRef path = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(sneaky.data()),
                                               static_cast<CFIndex>(sneaky.size()), kCFStringEncodingUTF8, false);
    const void *entryKeys[] = {CFSTR("Hide"), CFSTR("Path")};
    const void *entryValues[] = {kCFBooleanFalse, path};
    CFDictionaryRef entry = CFDictionaryCreate(nullptr, entryKeys, entryValues, 2, &kCFTypeDictionaryKeyCallBacks,
                                               &kCFTypeDictionaryValueCallBacks);
    const void *items[] = {entry};
    CFArrayRef list = CFArrayCreate(nullptr, items, 1, &kCFTypeArrayCallBacks);
    const void *rootKeys[] = {CFSTR("AutoLaunchedApplicationDictionary")};
    const void *rootValues[] = {list};
    CFDictionaryRef root = CFDictionaryCreate(nullptr, rootKeys, rootValues, 1, &kCFTypeDictionaryKeyCallBacks,
                                              &kCFTypeDictionaryValueCallBacks);
    std::string bytes;
    ASSERT_TRUE(binaryplist::Encode(root, bytes));
    CFRelease(root);
    CFRelease(list);
    CFRelease(entry);
    CFRelease(path);
    WriteFileBytes(UserListPath(), bytes);

    char buffer[kLoginItemBufferSize];
    EXPECT_EQ(LoginItemsGetProperty(kCFPreferencesCurrentUser, kLoginItemPathProperty, 0, buffer, sizeof buffer), -1);
    EXPECT_EQ(RemoveLoginItemsWithPath(kCFPreferencesCurrentUser, own.c_str()), 0);
    EXPECT_EQ(LoginItemsCount(kCFPreferencesCurrentUser), 1);
}

TEST_F(BinaryPlistTest, MalformedBytesAreRefused) {
    CFPropertyListRef valid = plistcodec::CreateFromBytes(kAllTypes, true, nullptr);
    std::string good;
    ASSERT_TRUE(binaryplist::Encode(valid, good));
    CFRelease(valid);
    // Every truncation, and a flip of every bit of the trailer, either
    // decodes to something or is refused: it must not crash.
    for (size_t n = 0; n < good.size(); n++) {
        CFPropertyListRef r = binaryplist::Decode(good.substr(0, n));
        if (r != nullptr) CFRelease(r);
    }
    for (size_t i = good.size() - 32; i < good.size(); i++)
        for (int bit = 0; bit < 8; bit++) {
            std::string flipped = good;
            flipped[i] = static_cast<char>(flipped[i] ^ (1 << bit));
            CFPropertyListRef r = binaryplist::Decode(flipped);
            if (r != nullptr) CFRelease(r);
        }
    EXPECT_EQ(binaryplist::Decode("bplist00"), nullptr);
    EXPECT_EQ(binaryplist::Decode(good.substr(0, good.size() - 1)), nullptr) << "trailer cut";
}

}  // namespace
