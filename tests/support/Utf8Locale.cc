// How stored text is shown depends on the locale's character set. A test
// binary built with this file runs in C.UTF-8, as on a UTF-8 terminal; a
// test that wants another locale switches to it and back.
#include <gtest/gtest.h>

#include <clocale>

namespace {

class Utf8Locale : public testing::Environment {
    void SetUp() override { ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr); }
};

testing::Environment *const kUtf8Locale = testing::AddGlobalTestEnvironment(new Utf8Locale);

}  // namespace
