/*
 * Checks conversion between UTF-16 text and byte strings in both directions. ToUtf8 results are
 * compared with fixed bytes and decoded again by ToWide, which is then tested alone with explicit
 * lengths, embedded zeros and other code pages. ToWide hands back a raw block that the caller
 * owns, so each successful result goes straight into a WideBlock.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "sync/util/HeapBlock.h"
#include "sync/util/TextConversion.h"

namespace {

using WideBlock = HeapBlock<wchar_t>;

struct Utf8Case {
  const wchar_t* wide;
  const char* utf8;
};

class ToUtf8Test : public testing::TestWithParam<Utf8Case> {};

TEST_P(ToUtf8Test, EncodesAndDecodesBack) {
  const Utf8Case& c = GetParam();
  EXPECT_EQ(ToUtf8(c.wide), std::string(c.utf8));
  size_t length = 0;
  // Code page 0 is expected to decode as UTF-8 here, although Win32 itself uses 0 for the ANSI
  // code page. SIZE_MAX asks for everything up to the NUL.
  WideBlock back(ToWide(0, c.utf8, SIZE_MAX, &length));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::wstring(back.get()), std::wstring(c.wide));
  // The length counts wchar_t units without the terminator, so the surrogate pair case gives 2.
  EXPECT_EQ(length, std::wstring(c.wide).size());
}

INSTANTIATE_TEST_SUITE_P(Texts, ToUtf8Test,
                         testing::Values(Utf8Case{L"", ""}, Utf8Case{L"abc", "abc"},
                                         Utf8Case{L"Gr\u00FC\u00DFe",
                                                  "Gr\xC3\xBC\xC3\x9F"
                                                  "e"},
                                         Utf8Case{L"\u20AC 5", "\xE2\x82\xAC 5"},
                                         // A surrogate pair becomes one four-byte sequence.
                                         Utf8Case{L"\U0001F600", "\xF0\x9F\x98\x80"}));

// The name becomes part of the test's name, so it must be unique and use only letters and digits.
// Holding the bytes in a std::string lets a case contain zeros.
struct WideCase {
  const char* name;
  UINT codePage;
  std::string bytes;
  size_t length;  // SIZE_MAX: up to the NUL
  const wchar_t* text;
  size_t outLength;
};

class ToWideTest : public testing::TestWithParam<WideCase> {};

TEST_P(ToWideTest, ConvertsTheBytesGiven) {
  const WideCase& c = GetParam();
  // Preset to a number that no case expects, so a length that was never written shows up.
  size_t length = 12345;
  WideBlock text(ToWide(c.codePage, c.bytes.data(), c.length, &length));
  ASSERT_NE(text, nullptr);
  // Building the string from a pointer stops at the first NUL, so for "ab\0cd" only "ab" is
  // compared.
  EXPECT_EQ(std::wstring(text.get()), std::wstring(c.text));
  EXPECT_EQ(length, c.outLength);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ToWideTest,
    testing::Values(
        WideCase{"Utf8UpToNul", 0, "abc", SIZE_MAX, L"abc", 3},
        WideCase{"Utf8CodePageNamed", CP_UTF8, "\xC3\xA9t\xC3\xA9", SIZE_MAX, L"\u00E9t\u00E9", 3},
        WideCase{"LengthCutsTheBytes", 0, "abcdef", 3, L"abc", 3},
        WideCase{"EmptyGivesEmptyText", 0, "abc", 0, L"", 0},
        // Callers pass the terminating zero within the length.
        WideCase{"TerminatorCounted", 0, std::string("abc\0", 4), 4, L"abc", 3},
        WideCase{"OutLengthStopsAtFirstNul", 0, std::string("ab\0cd", 5), 5, L"ab", 2},
        WideCase{"OtherCodePagePassedOn", 1252, "caf\xE9", SIZE_MAX, L"caf\u00E9", 4},
        // A code page that does not exist converts nothing: the ANSI
        // code page is tried next.
        WideCase{"AnsiRetryWhenNothingConverts", 54321, "plain", SIZE_MAX, L"plain", 5}),
    [](const testing::TestParamInfo<WideCase>& info) { return std::string(info.param.name); });

// Null input differs from empty input: "abc" with length 0 gives an allocated empty text, while
// null gives no block and leaves the caller's length at 77.
TEST(ToWideNullTest, NullBytesGiveNullAndLeaveTheLength) {
  size_t length = 77;
  EXPECT_EQ(ToWide(0, nullptr, SIZE_MAX, &length), nullptr);
  EXPECT_EQ(length, 77u);
  EXPECT_EQ(ToWide(0, nullptr, 5), nullptr);
}

TEST(ToWideNullTest, OutLengthIsOptional) {
  WideBlock text(ToWide(0, "xyz", SIZE_MAX));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::wstring(text.get()), L"xyz");
}

}  // namespace
