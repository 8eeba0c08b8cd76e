// What the codec writes as XML reads back as the same text in any XML
// reader: a carriage return is written as a reference (XML turns a raw one
// into LF), and text XML 1.0 cannot carry at all is refused, in keys as in
// values. python's plistlib checks the same through the command.
#include "PlistCodec.h"
#include "PrefsFixture.h"

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Holds plistcodec::Serialize to two standards for XML. XmlWriteTest puts one text into a one-pair
// dictionary, first as the value and then as the key, and expects either a refusal or output that
// parses back to the same text. XmlSameBytesTest makes whole values with the small builders and
// compares the outcome and the bytes with those of SerializeThroughLibplist. The container
// builders take over the references passed to them, so a test releases just the outermost value.
struct XmlCase {
    const char *name;
    std::string text;
    bool writable;
};
void PrintTo(const XmlCase &c, std::ostream *os) { *os << c.name; }

// The fixture base already brings in the test class, so only the parameter interface is added;
// TestWithParam would bring in a second one.
class XmlWriteTest : public PrefsTest, public ::testing::WithParamInterface<XmlCase> {
protected:
    // {key: value} as XML; false when refused.
    static bool Write(const std::string &key, const std::string &value, std::string &xml) {
        // The length is passed along because the Nul case holds a zero byte, at which a C string
        // would end: the writer has to see all 3 bytes of it to refuse it.
        CFStringRef k = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(key.data()),
                                                static_cast<CFIndex>(key.size()), kCFStringEncodingUTF8, false);
        CFStringRef v = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(value.data()),
                                                static_cast<CFIndex>(value.size()), kCFStringEncodingUTF8, false);
        const void *keys[] = {k};
        const void *values[] = {v};
        // The CFType callbacks make the dictionary retain the key and the value, so k and v still
        // need their own releases below, whether or not the writing succeeds.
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
        // Looks at the bytes themselves, so the check does not depend on how the reader below
        // treats a raw CR.
        EXPECT_EQ(xml.find('\r'), std::string::npos) << "a raw CR reads back as LF";
        CFPropertyListRef back = plistcodec::CreateFromBytes(xml, true, nullptr);
        ASSERT_NE(back, nullptr);
        CFStringRef expected = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(text.data()),
                                                       static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, false);
        const void *found = inKey ? CFDictionaryGetValue(static_cast<CFDictionaryRef>(back), expected)
                                  : CFDictionaryGetValue(static_cast<CFDictionaryRef>(back), CFSTR("k"));
        // For a key, being found under the expected text is the proof; what is stored there is
        // "v", so comparing it with the text would fail.
        EXPECT_TRUE(found != nullptr && (inKey || CFEqual(found, expected)));
        CFRelease(expected);
        CFRelease(back);
    }
}

// Below 0x20, XML 1.0 allows only tab, LF and CR, hence the refused controls around them (0x01,
// 0x0B, 0x0C, 0x1F). U+FFFD is the last character allowed before the refused U+FFFE and U+FFFF, so
// the three pin down that edge.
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

namespace {

// Values built from a short description, released by the test.
CFStringRef Text(const std::string &text) {
    return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(text.data()),
                                   static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, false);
}

// Consumes one reference per item: the array retains each, then the loop drops the caller's,
// leaving the array as owner. An item the caller does not own, such as a constant, has to be
// retained before it is passed.
CFTypeRef Array(std::initializer_list<CFTypeRef> items) {
    std::vector<const void *> values(items.begin(), items.end());
    CFTypeRef array = CFArrayCreate(nullptr, values.data(), static_cast<CFIndex>(values.size()),
                                    &kCFTypeArrayCallBacks);
    for (CFTypeRef item : items) CFRelease(item);
    return array;
}

// Consumes the values as Array does, while the keys are made and released here. A repeated key
// would keep the later value.
CFTypeRef Dict(std::initializer_list<std::pair<std::string, CFTypeRef>> pairs) {
    CFMutableDictionaryRef dict =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    for (auto &[key, value] : pairs) {
        CFStringRef k = Text(key);
        CFDictionarySetValue(dict, k, value);
        CFRelease(k);
        CFRelease(value);
    }
    return dict;
}

CFTypeRef Integer(long long value) { return CFNumberCreate(nullptr, kCFNumberLongLongType, &value); }

// Nested(2) is the text inside two arrays, and Nested(0) the bare text. Each round hands its
// reference to the next array, so one release of the result frees the whole chain.
CFTypeRef Nested(int depth) {
    CFTypeRef value = Text("deep");
    for (int i = 0; i < depth; i++) value = Array({value});
    return value;
}

// Holds a function rather than a value, so that each value is made when its test runs and released
// there. The lambdas below capture nothing, which lets them convert to this pointer.
struct SameBytesCase {
    const char *name;
    CFTypeRef (*make)();
};
void PrintTo(const SameBytesCase &c, std::ostream *os) { *os << c.name; }

class XmlSameBytesTest : public ::testing::TestWithParam<SameBytesCase> {};

// The list's own writer and libplist's lay a value out byte for byte the
// same, or both refuse it.
TEST_P(XmlSameBytesTest, AsLibplistLaysItOut) {
    CFTypeRef value = GetParam().make();
    std::string ours, theirs;
    bool written = plistcodec::Serialize(value, plistcodec::Format::kXML, ours);
    // No case states whether its value can be written; the two writers only have to agree. After a
    // refusal, what the strings hold is not compared.
    EXPECT_EQ(written, plistcodec::SerializeThroughLibplist(value, theirs));
    if (written) {
        EXPECT_EQ(ours, theirs);
    }
    CFRelease(value);
}

INSTANTIATE_TEST_SUITE_P(
    Values, XmlSameBytesTest,
    ::testing::Values(
        SameBytesCase{"AList",
                      []() -> CFTypeRef {
                          // The boolean constants are retained to balance the release in Dict.
                          return Dict({{"AutoLaunchedApplicationDictionary",
                                        Array({Dict({{"Hide", CFRetain(kCFBooleanFalse)}, {"Path", Text("/a/b.app")}}),
                                               Dict({{"Hide", CFRetain(kCFBooleanTrue)},
                                                     {"Path", Text("/x & <y>/z]]>\r\n\t\"'")}})})}});
                      }},
        SameBytesCase{"EmptyContainers",
                      []() -> CFTypeRef { return Dict({{"a", Array({})}, {"d", Dict({})}, {"s", Text("")}, {"", Text("k")}}); }},
        SameBytesCase{"MarkupInKeys", []() -> CFTypeRef { return Dict({{"<&>\r", Integer(1)}}); }},
        SameBytesCase{"Integers",
                      []() -> CFTypeRef {
                          // INT64_MIN has no positive counterpart in 64 bits, so code that negates
                          // a number before printing its digits would overflow on it.
                          return Array({Integer(0), Integer(-5), Integer(INT64_MAX), Integer(INT64_MIN)});
                      }},
        SameBytesCase{"NotAscii", []() -> CFTypeRef { return Array({Text("\xC3\xA9\xE2\x80\xA8\xF0\x9F\x98\x80\x7F")}); }},
        SameBytesCase{"TopLevelScalar", []() -> CFTypeRef { return Text("alone"); }},
        SameBytesCase{"DeepestAllowed", []() -> CFTypeRef { return Nested(static_cast<int>(plistguard::kMaxDepth)); }},
        SameBytesCase{"TooDeep", []() -> CFTypeRef { return Nested(static_cast<int>(plistguard::kMaxDepth) + 1); }},
        SameBytesCase{"TextXmlCannotCarry", []() -> CFTypeRef { return Dict({{"k", Array({Text("a\x01")})}}); }},
        SameBytesCase{"KeyXmlCannotCarry", []() -> CFTypeRef { return Dict({{"\xEF\xBF\xBE", Text("v")}}); }},
        SameBytesCase{"KeyThatIsNotText",
                      []() -> CFTypeRef {
                          // Built by hand because Dict takes only text as keys. The boolean needs
                          // no extra retain here, since nothing but the dictionary releases it.
                          CFMutableDictionaryRef dict = CFDictionaryCreateMutable(
                              nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
                          CFTypeRef key = Integer(1);
                          CFDictionarySetValue(dict, key, kCFBooleanTrue);
                          CFRelease(key);
                          return dict;
                      }},
        // Left to libplist whole: a real, a date and data beside the rest.
        SameBytesCase{"OtherKinds",
                      []() -> CFTypeRef {
                          double real = 0.5;
                          const UInt8 bytes[] = {1, 2, 3};
                          // The number and data objects copy what they are given, so they outlive
                          // the locals real and bytes when the lambda returns.
                          return Dict({{"r", CFNumberCreate(nullptr, kCFNumberDoubleType, &real)},
                                       {"t", CFDateCreate(nullptr, 1000.25)},
                                       {"d", CFDataCreate(nullptr, bytes, 3)},
                                       {"p", Text("/a & b\r")}});
                      }}),
    [](const ::testing::TestParamInfo<SameBytesCase> &info) { return std::string(info.param.name); });

}  // namespace
