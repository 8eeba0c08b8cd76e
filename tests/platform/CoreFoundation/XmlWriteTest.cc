// What the codec writes as XML reads back as the same text in any XML
// reader: a carriage return is written as a reference (XML turns a raw one
// into LF), and text XML 1.0 cannot carry at all is refused, in keys as in
// values. python's plistlib checks the same through the command.
#include "PlistCodec.h"
#include "PrefsFixture.h"

#include <ostream>
#include <string>

namespace {

struct XmlCase {
    const char *name;
    std::string text;
    bool writable;
};
void PrintTo(const XmlCase &c, std::ostream *os) { *os << c.name; }

class XmlWriteTest : public PrefsTest, public ::testing::WithParamInterface<XmlCase> {
protected:
    // {key: value} as XML; false when refused.
    static bool Write(const std::string &key, const std::string &value, std::string &xml) {
        CFStringRef k = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(key.data()),
                                                static_cast<CFIndex>(key.size()), kCFStringEncodingUTF8, false);
        CFStringRef v = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(value.data()),
                                                static_cast<CFIndex>(value.size()), kCFStringEncodingUTF8, false);
        const void *keys[] = {k};
        const void *values[] = {v};
        CFDictionaryRef d = CFDictionaryCreate(nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks,
                                               &kCFTypeDictionaryValueCallBacks);
        bool ok = plistcodec::Serialize(d, plistcodec::Format::kXML, xml);
        CFRelease(d);
        CFRelease(v);
        CFRelease(k);
        return ok;
    }
};

TEST_P(XmlWriteTest, TextReadsBackTheSameOrIsRefused) {
    const std::string &text = GetParam().text;
    for (bool inKey : {false, true}) {
        SCOPED_TRACE(inKey ? "in a key" : "in a value");
        std::string xml;
        bool written = inKey ? Write(text, "v", xml) : Write("k", text, xml);
        ASSERT_EQ(written, GetParam().writable);
        if (!written) continue;
        EXPECT_EQ(xml.find('\r'), std::string::npos) << "a raw CR reads back as LF";
        CFPropertyListRef back = plistcodec::CreateFromBytes(xml, true, nullptr);
        ASSERT_NE(back, nullptr);
        CFStringRef expected = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(text.data()),
                                                       static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, false);
        const void *found = inKey ? CFDictionaryGetValue(static_cast<CFDictionaryRef>(back), expected)
                                  : CFDictionaryGetValue(static_cast<CFDictionaryRef>(back), CFSTR("k"));
        EXPECT_TRUE(found != nullptr && (inKey || CFEqual(found, expected)));
        CFRelease(expected);
        CFRelease(back);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, XmlWriteTest,
    ::testing::Values(XmlCase{"CarriageReturn", "a\rb", true}, XmlCase{"CrLf", "a\r\nb", true},
                      XmlCase{"OnlyCarriageReturns", "\r\r", true}, XmlCase{"TabAndLf", "a\tb\nc", true},
                      XmlCase{"Markup", "<&>\"']]>", true}, XmlCase{"Del", "a\x7F", true},
                      XmlCase{"NelAndLineSeparator", "\xC2\x85\xE2\x80\xA8", true},
                      XmlCase{"AstralPlane", "\xF0\x9F\x98\x80", true}, XmlCase{"Nul", std::string("a\0b", 3), false},
                      XmlCase{"StartOfHeading", "a\x01", false}, XmlCase{"VerticalTab", "a\x0B", false},
                      XmlCase{"FormFeed", "a\x0C", false}, XmlCase{"UnitSeparator", "a\x1F", false},
                      XmlCase{"UFFFE", "a\xEF\xBF\xBE", false}, XmlCase{"UFFFF", "a\xEF\xBF\xBF", false},
                      XmlCase{"UFFFD", "a\xEF\xBF\xBD", true}),
    [](const ::testing::TestParamInfo<XmlCase> &info) { return std::string(info.param.name); });

}  // namespace
