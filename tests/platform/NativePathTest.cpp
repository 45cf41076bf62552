/*
 * Checks the conversion between native path bytes and QString, where bytes that are not valid
 * UTF-8 become lone low surrogates as escapes. A table of awkward byte strings must survive the
 * trip to text and back, and three single tests pin down valid text, the escape value and a
 * surrogate that is no escape.
 */
#include "platform/nativefs/TLNativePath.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

struct TRoundTripCase
{
    // Also becomes part of the test name, so labels must be unique and hold only letters, digits
    // and underscores.
    const char *Label;
    QByteArray Bytes;
};

void PrintTo(const TRoundTripCase &c, std::ostream *os)
{
    *os << c.Label;
}

class NativePathRoundTrip : public ::testing::TestWithParam<TRoundTripCase>
{
};

TEST_P(NativePathRoundTrip, BytesSurvive)
{
    const QByteArray &bytes = GetParam().Bytes;
    EXPECT_EQ(ToNativePath(FromNativePath(bytes)), bytes);
}

// The encoded_surrogate case is the subtle one: ED B2 80 would decode to U+DC80, the very escape
// for the single byte 80. Its three bytes must be escaped one by one, or the way back would give
// one byte.
INSTANTIATE_TEST_SUITE_P(
    Names, NativePathRoundTrip,
    ::testing::Values(TRoundTripCase{"ascii", "/tmp/plain.txt"}, TRoundTripCase{"utf8", "/tmp/Gr\xC3\xB6\xC3\x9F" "e.txt"},
                      TRoundTripCase{"emoji", "/tmp/\xF0\x9F\x98\x80.txt"},
                      TRoundTripCase{"latin1_byte", "/tmp/caf\xE9.txt"},
                      TRoundTripCase{"lone_continuation", "\x80\xBF"},
                      TRoundTripCase{"truncated_sequence", "a\xE2\x82"},
                      TRoundTripCase{"overlong_slash", "\xC0\xAF"},
                      TRoundTripCase{"encoded_surrogate", "\xED\xB2\x80"},
                      TRoundTripCase{"above_max", "\xF4\x90\x80\x80"},
                      TRoundTripCase{"escape_after_astral", "\xF0\x9F\x92\x80\x80"},
                      TRoundTripCase{"all_high_bytes",
                                     [] {
                                         QByteArray b;
                                         // The counter is an int because an 8-bit one could not
                                         // pass 0xFF and end the loop.
                                         for (int i = 0x80; i <= 0xFF; ++i)
                                             b.append(char(i));
                                         return b;
                                     }()}),
    [](const ::testing::TestParamInfo<TRoundTripCase> &info) { return std::string(info.param.Label); });

TEST(NativePath, ValidUtf8DecodesToTheSameTextAsQt)
{
    const QByteArray bytes = "/home/j\xC3\xBCrgen/\xE6\x96\x87\xE4\xBB\xB6/\xF0\x9F\x98\x80";
    EXPECT_EQ(FromNativePath(bytes), QString::fromUtf8(bytes));
    EXPECT_FALSE(HasEscapedBytes(FromNativePath(bytes)));
}

TEST(NativePath, InvalidBytesBecomeEscapes)
{
    const QString s = FromNativePath(QByteArray("a\xE9z"));
    ASSERT_EQ(s.size(), 3);
    // The escape is 0xDC00 plus the byte: 0xDC00 + 0xE9 = 0xDCE9.
    EXPECT_EQ(s.at(1).unicode(), 0xDCE9);
    EXPECT_TRUE(HasEscapedBytes(s));
}

TEST(NativePath, LoneSurrogateThatIsNoEscapeHasNoBytes)
{
    // Typed text can hold a lone surrogate; it must not turn into random bytes.
    const QString s = QStringLiteral("a") + QChar(char16_t(0xD800)) + QStringLiteral("b");
    // EF BF BD is U+FFFD, the replacement character.
    EXPECT_EQ(ToNativePath(s), QByteArray("a\xEF\xBF\xBD" "b"));
}

} // namespace
