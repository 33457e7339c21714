/*
 * Checks a printf-like formatter in its narrow and wide forms against written-out expected text.
 * CASE turns one table row into two lambdas, one calling FormatA and one calling FormatW, and
 * RunCases takes the list, so a row states one expectation for both widths. Results that differ by
 * width, cutting at a buffer's end, block ownership and the growing buffers and sinks are checked
 * by direct calls. Blocks that FormatAlloc, DetachWide and the growing buffers leave with a test
 * are released there with free.
 */
#include "sync/util/string/strfmt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/FormatCases.h"

namespace {

// Inside a case, OWN(x) is text of the engine's own width, OTHER(x) text of
// the other width, OWN_PTR(v) a raw pointer value passed as own-width text.
#define CASE(expected, format, ...)                                  \
  FormatCase {                                                       \
    __LINE__, expected,                                              \
        []() -> std::string {                                        \
          auto Own = [](const char* s) { return std::string(s); };   \
          auto Other = [](const char* s) { return Widen(s); };       \
          (void)Own;                                                 \
          (void)Other;                                               \
          return FormatA(format, __VA_ARGS__);                       \
        },                                                           \
        []() -> std::wstring {                                       \
          auto Own = [](const char* s) { return Widen(s); };         \
          auto Other = [](const char* s) { return std::string(s); }; \
          (void)Own;                                                 \
          (void)Other;                                               \
          return FormatW(L"" format, __VA_ARGS__);                   \
        }                                                            \
  }
// The string made here is a temporary that lives until the end of the full expression, so the
// pointer stays valid for the whole FormatA or FormatW call. It must not be stored in a variable
// first. Own and Other are locals of the CASE lambdas, so these macros compile only where those
// names are in scope.
#define OWN(x) Own(x).c_str()
#define OTHER(x) Other(x).c_str()
// decltype does not evaluate Own(""), it only picks const char* or const wchar_t* to suit the
// lambda. The detour through uintptr_t lets small integers such as 1 stand as pointer values.
#define OWN_PTR(v) reinterpret_cast<decltype(Own("").c_str())>(static_cast<uintptr_t>(v))

// Keeps the counts of long expected runs readable: Repeat('0', 119) + "7" is the 120 digits that
// "%.120d" gives for 7.
std::string Repeat(char ch, size_t count) { return std::string(count, ch); }

// Extra arguments (0) are ignored by formats that take fewer.
TEST(StrFmt, GrammarAndLiterals) {
  // Flags, width and precision in front of '%' are parsed and dropped, so "%-08.3%" is a plain
  // percent sign. A negative '*' width means left-justify, as in C, but a negative '*' precision
  // counts as zero and cuts the text away, where C would ignore it. "%*.*d" with 5, 3, 7 first
  // makes "007" and then pads it to five. The sign is part of the width: 42 in five places with
  // '+' and '0' is "+0042".
  RunCases({
      CASE("", "", 0),
      CASE("plain text", "plain text", 0),
      CASE("%", "%%", 0),
      CASE("%", "%5%", 0),
      CASE("a%b", "a%-08.3%b", 0),
      // An unknown letter writes nothing and leaves its argument to the next.
      CASE("[]5", "[%q]%d", 5),
      CASE("[]5", "[%-8.2y]%d", 5),
      // Only one size letter: the second 'l' is an unknown letter.
      CASE("d", "%lld", 7),
      CASE("d7", "%lld%d", 7),
      // A format that ends inside a conversion ends the output there.
      CASE("ab", "ab%", 0),
      CASE("ab", "ab%-0", 0),
      CASE("ab", "ab%12", 0),
      CASE("ab", "ab%5.", 0),
      CASE("ab", "ab%.3L", 0),
      // Widths and precisions from the arguments.
      CASE("42   |", "%*d|", -5, 42),
      CASE("   42|", "%*d|", 5, 42),
      CASE("|", "%.*s|", -1, OWN("abc")),
      CASE("ab|", "%.*s|", 2, OWN("abc")),
      CASE("  007", "%*.*d", 5, 3, 7),
      // A '.' without digits is no precision.
      CASE("0", "%.d", 0),
      CASE("   42", "%5.d", 42),
      // Repeated flags change nothing.
      CASE("+0042", "%++00005d", 42),
  });
}

TEST(StrFmt, Integers) {
  // Several rows differ from C on purpose of the expected text: '0' beats '-' ("%-05d" gives
  // 00042), '0' still fills the width when a precision is given, "%#o" also writes 0x, and a zero
  // value with precision 0 still prints one digit. With ':' the precision is the number of digits
  // after the point, and the number is filled with zeros until one digit stands before it: 5 with
  // ":.2" becomes 005, then 0.05. The point counts towards the width, so 15 with ":05.1" is 001.5.
  RunCases({
      CASE("42", "%d", 42),
      CASE("-42", "%i", -42),
      CASE("-3", "%li", -3),
      CASE("-0042", "%05d", -42),
      CASE("+5", "%+d", 5),
      CASE(" 5", "% d", 5),
      CASE("+5", "%+ d", 5),
      CASE("-5", "%+d", -5),
      CASE("00042", "%-05d", 42),
      CASE("42   |", "%-5d|", 42),
      CASE("   42", "%5d", 42),
      CASE("42", "%1d", 42),
      CASE("0xff", "%#x", 255),
      CASE("0x10", "%#o", 8),
      CASE("0x000000ff", "%#010x", 255),
      CASE("  0xff", "%#6x", 255),
      CASE("FF", "%X", 255),
      CASE("ff", "%x", 255),
      CASE("10", "%o", 8),
      CASE("101", "%b", 5),
      CASE("0", "%b", 0),
      CASE("007", "%.3d", 7),
      CASE("-007", "%.3d", -7),
      CASE("     007", "%8.3d", 7),
      CASE("00000007", "%08.3d", 7),
      CASE("0", "%.0d", 0),
      CASE("0", "%d", 0),
      CASE("4294967295", "%u", -1),
      CASE("ffffffff", "%x", 0xFFFFFFFFu),
      // Signs count only for signed conversions.
      CASE("5", "%+u", 5),
      // 'L' takes 64 bits.
      CASE("-1", "%Ld", static_cast<int64_t>(-1)),
      CASE("-9223372036854775808", "%Ld", INT64_MIN),
      CASE("18446744073709551615", "%Lu", UINT64_MAX),
      CASE("FFFFFFFFFFFFFFFF", "%LX", UINT64_MAX),
      CASE(Repeat('1', 64), "%Lb", UINT64_MAX),
      CASE("1777777777777777777777", "%Lo", UINT64_MAX),
      // Without 'L' only the low 32 bits are read.
      CASE("5", "%d", static_cast<int64_t>(0x100000005LL)),
      // Fixed point.
      CASE("123.45", "%:.2d", 12345),
      CASE("0.45", "%:.2d", 45),
      CASE("0.05", "%:.2d", 5),
      CASE("-0.05", "%:.2d", -5),
      CASE("7.", "%:.0d", 7),
      CASE("  1.5", "%:5.1d", 15),
      CASE("001.5", "%:05.1d", 15),
      CASE("0." + Repeat('0', 6) + Repeat('1', 64), "%:.70Lb", UINT64_MAX),
      CASE("1." + Repeat('0', 63), "%:.63Lb", static_cast<uint64_t>(1) << 63),
      // Pointers: "0x" and at least 16 digits.
      CASE("0x0000000000001234", "%p", reinterpret_cast<void*>(0x1234)),
      CASE("  0x0000000000001234", "%20p", reinterpret_cast<void*>(0x1234)),
      CASE("0x1234", "%.4p", reinterpret_cast<void*>(0x1234)),
      CASE("0x0000000000000000", "%p", static_cast<void*>(nullptr)),
  });
}

TEST(StrFmt, Text) {
  // A null pointer prints <NULL> and the tiny values 1 and 0xFFFF print <ERROR> without being
  // read. Precision cuts these substitutes like ordinary text, hence "<NU". Empty text gets no
  // padding even when a width is given, unlike in C, while a width smaller than the text never
  // cuts it.
  RunCases({
      CASE("abc", "%s", OWN("abc")),
      CASE("<NULL>", "%s", OWN_PTR(0)),
      CASE("<ERROR>", "%s", OWN_PTR(1)),
      CASE("<ERROR>", "%s", OWN_PTR(0xFFFF)),
      CASE("ab", "%.2s", OWN("abc")),
      CASE("|", "%.0s|", OWN("abc")),
      CASE("<NU", "%.3s", OWN_PTR(0)),
      CASE("abc", "%.9s", OWN("abc")),
      CASE("   ab", "%5s", OWN("ab")),
      CASE("ab   |", "%-5s|", OWN("ab")),
      CASE("|", "%5s|", OWN("")),
      CASE("abcdef", "%3s", OWN("abcdef")),
      CASE("   ab", "%5S", OTHER("ab")),
      CASE("ab   |", "%-5S|", OTHER("ab")),
      CASE("<NULL>", "%S", static_cast<decltype(Other("").c_str())>(nullptr)),
      CASE("a.b", "%s.%S", OWN("a"), OTHER("b")),
      CASE("A", "%c", 'A'),
      CASE("  A|", "%3c|", 'A'),
      CASE("A  |", "%-3c|", 'A'),
      CASE("x=1 y=two", "x=%d y=%s", 1, OWN("two")),
  });
}

// No code pages: bytes widen unit by unit, units keep their low byte.
TEST(StrFmt, CrossWidthKeepsUnitValues) {
  // 0xE9 is negative where char is signed, so it must widen as an unsigned value: sign extension
  // would give 0xFFE9 instead of 0x00E9.
  EXPECT_EQ(FormatW(L"%S", "\xE9t\xE9"), L"\u00E9t\u00E9");
  EXPECT_EQ(FormatW(L"[%4S]", "\xFF"), L"[   \u00FF]");
  // The low byte of 0x20AC is 0xAC and that of 0x0141 is 0x41, the letter A.
  EXPECT_EQ(FormatA("%S", L"\u20AC\u0141x"), "\xAC\x41x");
  EXPECT_EQ(FormatA("%-3S|", L"\u0101"), "\x01  |");
  EXPECT_EQ(FormatW(L"%c", 0x20AC), L"\u20AC");
  EXPECT_EQ(FormatA("%c", 0x20AC), "\xAC");
  // The wide engine takes the conversion letter from the low byte of its unit,
  // but only a whole '%' unit opens a conversion.
  EXPECT_EQ(FormatW(L"%\u0164", 9), L"9");
  // The low byte of 0x0125 is 0x25, the code of '%', yet the unit is copied as text. In the line
  // above, 0x0164 ends in 0x64, the code of 'd', and does act as the conversion letter.
  EXPECT_EQ(FormatW(L"\u0125d", 9), L"\u0125d");

  wchar_t wide[8];
  // The result counts characters without the terminator.
  EXPECT_EQ(FormatToBufferW(wide, 8, L"%S", "\xE9"), 1);
  EXPECT_EQ(std::wstring(wide), L"\u00E9");
  char narrow[8];
  EXPECT_EQ(FormatToBuffer(narrow, 8, "%S", L"\u0141x"), 2);
  EXPECT_STREQ(narrow, "Ax");
}

// Runs longer than the 100-character digit area are written in full.
TEST(StrFmt, LongPrecisionsAreWrittenInFull) {
  // Precision counts digits only, so a sign or 0x comes on top of the 120. Width is applied
  // afterwards to the whole: "0." and 120 digits make 122 characters, and a zero-filled width of
  // 125 adds three more zeros in front. The last rows step across the area's edge, where the point
  // of a fixed-point number takes a place too: ":.98" makes 99 digits and a point, 100 characters,
  // and ":.99" makes 101.
  RunCases({
      CASE(Repeat('0', 119) + "7", "%.120d", 7),
      CASE("-" + Repeat('0', 117) + "123", "%.120d", -123),
      CASE("+" + Repeat('0', 119) + "7", "%+.120d", 7),
      CASE("0x" + Repeat('0', 116) + "ffff", "%#.120x", 0xFFFF),
      CASE(Repeat('0', 129) + "7", "%0130.120d", 7),
      CASE("     " + Repeat('0', 119) + "7", "%125.120d", 7),
      CASE(Repeat('0', 119) + "7     |", "%-125.120d|", 7),
      CASE("0." + Repeat('0', 119) + "5", "%:.120d", 5),
      CASE("000" + std::string("0.") + Repeat('0', 119) + "5", "%:0125.120d", 5),
      CASE("0x" + Repeat('0', 196) + "1234", "%.200p", reinterpret_cast<void*>(0x1234)),
      // Just below and at the size of the area.
      CASE(Repeat('0', 99) + "7", "%.100d", 7),
      CASE("0." + Repeat('0', 97) + "5", "%:.98d", 5),
      CASE("0." + Repeat('0', 98) + "5", "%:.99d", 5),
  });

  char buffer[16];
  // The cut falls inside the run of zeros: 15 of them and the terminator fill the buffer, and the
  // 7 is never written.
  EXPECT_EQ(FormatToBuffer(buffer, sizeof buffer, "%.120d", 7), 15);
  EXPECT_EQ(std::string(buffer), Repeat('0', 15));
}

// %p takes a pointer-sized argument, so the argument after it stays in place
// in the 32-bit build too.
TEST(StrFmt, PointerTakesPointerSizedArgument) {
  void* pointer = reinterpret_cast<void*>(0x1234);
  EXPECT_EQ(FormatA("%p %d", pointer, 7), "0x0000000000001234 7");
  EXPECT_EQ(FormatW(L"%p %d %s", pointer, 7, L"x"), L"0x0000000000001234 7 x");
  EXPECT_EQ(FormatA("%p|%p|%Ld", pointer, pointer, static_cast<int64_t>(-2)),
            "0x0000000000001234|0x0000000000001234|-2");
  char buffer[64];
  // 20 is 18 characters for the pointer, a comma and one digit.
  EXPECT_EQ(FormatToBuffer(buffer, sizeof buffer, "%p,%u", pointer, 9u), 20);
  EXPECT_STREQ(buffer, "0x0000000000001234,9");

  // With all bits set, a 32-bit pointer must be widened with zeros. Sign extension would print
  // sixteen f's there as well.
  void* highest = reinterpret_cast<void*>(UINTPTR_MAX);
  EXPECT_EQ(FormatA("%p %d", highest, 3),
            sizeof(void*) == 8 ? "0xffffffffffffffff 3" : "0x00000000ffffffff 3");
}

TEST(StrFmt, FormatToBufferCuts) {
  char buffer[32];
  std::memset(buffer, 'x', sizeof buffer);
  // The size includes the terminator, so size 1 holds nothing but the NUL. The result is the
  // length actually written, not the length the full text would need as with snprintf.
  EXPECT_EQ(FormatToBuffer(buffer, 1, "abc"), 0);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(buffer[1], 'x');

  struct Cut {
    size_t size;
    const char* format;
    int value;
    const char* expected;
  };
  // At most size - 1 characters survive, wherever the cut falls: in a literal, in digits, in
  // padding before or after a number, or behind a 0x prefix.
  const Cut cuts[] = {
      {4, "abcdef", 0, "abc"},     {4, "abc", 0, "abc"},  {3, "abc%d", 5, "ab"},
      {6, "%d", 1234567, "12345"}, {4, "%8d", 42, "   "}, {4, "%-8d|", 42, "42 "},
      {5, "%#x", 0x12345, "0x12"}, {3, "%d%s", 12, "12"},  // full after the number: the %s is never
                                                           // reached
  };
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.format);
    // Refilling with 'x' makes a write past the given size visible in the element at cut.size.
    std::memset(buffer, 'x', sizeof buffer);
    int32_t expectedLength = static_cast<int32_t>(std::strlen(cut.expected));
    // The same two arguments go to every row. Formats that take fewer leave the rest unread.
    EXPECT_EQ(FormatToBuffer(buffer, cut.size, cut.format, cut.value, "bad"), expectedLength);
    EXPECT_STREQ(buffer, cut.expected);
    EXPECT_EQ(buffer[cut.size], 'x');

    wchar_t wide[32];
    std::wmemset(wide, L'x', 32);
    std::wstring wideFormat = Widen(cut.format);
    // The wide size counts elements, not bytes, so the same number gives the same cut.
    EXPECT_EQ(FormatToBufferW(wide, cut.size, wideFormat.c_str(), cut.value, L"bad"),
              expectedLength);
    EXPECT_EQ(std::wstring(wide), Widen(cut.expected));
    EXPECT_EQ(wide[cut.size], L'x');
  }

  // Text that exactly fills its field is cut together with the field.
  EXPECT_EQ(FormatToBuffer(buffer, 4, "%5s", "abcde"), 3);
  EXPECT_STREQ(buffer, "abc");
}

TEST(StrFmt, FormatToBufferOfSizeZeroWritesNothing) {
  char buffer[4] = {'x', 'x', 'x', 'x'};
  // With size 0 there is no room even for a terminator, so the area stays untouched and may be
  // null. It holds no NUL, which is why it is compared by explicit length.
  EXPECT_EQ(FormatToBuffer(buffer, 0, "abc%d", 5), 0);
  EXPECT_EQ(std::string(buffer, 4), "xxxx");
  EXPECT_EQ(FormatToBuffer(nullptr, 0, "abc"), 0);

  wchar_t wide[4] = {L'x', L'x', L'x', L'x'};
  EXPECT_EQ(FormatToBufferW(wide, 0, L"abc%d", 5), 0);
  EXPECT_EQ(std::wstring(wide, 4), L"xxxx");
  EXPECT_EQ(FormatToBufferW(nullptr, 0, L"abc"), 0);
}

TEST(StrFmt, EntryPointsStopAtTheLimit) {
  const size_t limit = static_cast<size_t>(kFormatLimit);
  std::wstring longText(limit + 1000, L'a');
  // Changing every seventh character to one of b to u gives the text a pattern, so a lost,
  // repeated or shifted stretch would show in the comparison. No '%' can arise, which matters
  // because this text is also used as a format below.
  for (size_t i = 0; i < longText.size(); i += 7) longText[i] = static_cast<wchar_t>(L'b' + i % 20);

  std::wstring viaString = FormatW(L"%s", longText.c_str());
  EXPECT_EQ(viaString.size(), limit);
  EXPECT_EQ(viaString, longText.substr(0, limit));

  std::wstring viaLiteral = FormatW(longText.c_str());
  EXPECT_EQ(viaLiteral, longText.substr(0, limit));

  // The limit covers the whole output, not each argument: the two literal characters leave limit -
  // 2 for the text.
  std::wstring viaPrefix = FormatW(L"xy%s", longText.c_str());
  EXPECT_EQ(viaPrefix, L"xy" + longText.substr(0, limit - 2));

  // Padding counts towards the limit as well. Right-justified, the spaces use it all up and the
  // digit is never reached; left-justified, the digit comes first and spaces fill the rest.
  EXPECT_EQ(FormatW(L"%2000000d", 1), std::wstring(limit, L' '));
  EXPECT_EQ(FormatA("%-2000000d", 1), "1" + std::string(limit - 1, ' '));

  std::string narrowText(limit + 5, 'n');
  EXPECT_EQ(FormatA("%s", narrowText.c_str()), narrowText.substr(0, limit));
  EXPECT_EQ(FormatW(L"%S", narrowText.c_str()), std::wstring(limit, L'n'));
}

// Turns variable arguments into the va_list pointer that FormatAlloc takes. The caller owns the
// returned block and releases it with free.
char* Alloc(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char* text = FormatAlloc(format, &args);
  va_end(args);
  return text;
}

TEST(StrFmt, FormatAllocIsNeverNull) {
  char* empty = Alloc("");
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  std::free(empty);

  // Here the format is not empty but its output is, and the result must still be a block of its
  // own holding just the terminator.
  char* cutAway = Alloc("%.0s", "abc");
  ASSERT_NE(cutAway, nullptr);
  EXPECT_STREQ(cutAway, "");
  std::free(cutAway);

  char* text = Alloc("%s-%d-%S", "a", 42, L"b");
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "a-42-b");
  std::free(text);
}

TEST(StrFmt, TakeStringFreesAndHandlesNull) {
  std::string out = "old";
  // A null block empties the string instead of leaving the old text in it.
  TakeString(out, nullptr);
  EXPECT_EQ(out, "");
  // The block has to come from malloc because TakeString releases it with free. Freeing it again
  // here would be a double free. The four bytes include the terminator.
  char* block = static_cast<char*>(std::malloc(4));
  std::memcpy(block, "abc", 4);
  TakeString(out, block);
  EXPECT_EQ(out, "abc");

  std::wstring wide = L"old";
  TakeWideString(wide, nullptr);
  EXPECT_EQ(wide, L"");
  wchar_t* wideBlock = static_cast<wchar_t*>(std::malloc(3 * sizeof(wchar_t)));
  std::wmemcpy(wideBlock, L"xy", 3);
  TakeWideString(wide, wideBlock);
  EXPECT_EQ(wide, L"xy");
}

TEST(GrowBuffer, GrowsByDoublingFromSixteen) {
  GrowBuffer buffer;
  buffer.Append("a", 1, 1);
  EXPECT_EQ(buffer.capacity, 16u);
  EXPECT_EQ(buffer.size, 1u);
  // 1 + 16 elements no longer fit in 16, so the capacity doubles to 32.
  buffer.Append("0123456789abcdef", 16, 1);
  EXPECT_EQ(buffer.capacity, 32u);
  EXPECT_EQ(buffer.size, 17u);
  // 17 + 100 is more than twice 32, so the capacity becomes exactly 117. Extend counts the new
  // room into size at once and returns its start; the caller has to fill it, and a pointer from
  // before the call may be stale. Only the first 17 bytes are compared because the rest was never
  // written.
  char* room = static_cast<char*>(buffer.Extend(100, 1));
  EXPECT_EQ(room, static_cast<char*>(buffer.data) + 17);
  EXPECT_EQ(buffer.capacity, 117u);
  EXPECT_EQ(buffer.size, 117u);
  EXPECT_EQ(std::string(static_cast<char*>(buffer.data), 17), "a0123456789abcdef");
  std::free(buffer.data);

  GrowBuffer wide;
  wide.Append(L"xyz", 3, sizeof(wchar_t));
  // DetachWide ends the text with a NUL and hands over the block, resetting the buffer so that it
  // no longer refers to memory the caller must free.
  wchar_t* text = wide.DetachWide();
  EXPECT_STREQ(text, L"xyz");
  EXPECT_EQ(wide.data, nullptr);
  EXPECT_EQ(wide.capacity, 0u);
  EXPECT_EQ(wide.size, 0u);
  std::free(text);

  GrowBuffer empty;
  wchar_t* nothing = empty.DetachWide();
  ASSERT_NE(nothing, nullptr);
  EXPECT_EQ(nothing[0], L'\0');
  std::free(nothing);
}

// The fallible form grows as Append would, and a size that cannot be had
// leaves the buffer as it was instead of ending the process.
TEST(GrowBuffer, TryReserveGrowsLikeAppendOrLeavesTheBuffer) {
  GrowBuffer buffer;
  // From an empty buffer, 20 exceeds the first step of 16 and is taken as it is. Only capacity
  // changes; size still counts appended elements.
  ASSERT_TRUE(buffer.TryReserve(20, 1));
  EXPECT_EQ(buffer.capacity, 20u);
  EXPECT_EQ(buffer.size, 0u);
  buffer.Append("0123456789", 10, 1);
  void* block = buffer.data;
  // Room already made: nothing moves.
  ASSERT_TRUE(buffer.TryReserve(10, 1));
  buffer.Append("abcdefghij", 10, 1);
  EXPECT_EQ(buffer.data, block);
  EXPECT_EQ(buffer.capacity, 20u);

  // The low 32 bits of this count are zero, so cutting it to a 32-bit size would look like a
  // request for nothing and wrongly succeed. The second call adds the element size to the
  // calculation, where the product could overflow.
  EXPECT_FALSE(buffer.TryReserve(uint64_t{1} << 62, 1));
  EXPECT_FALSE(buffer.TryReserve(uint64_t{1} << 62, sizeof(wchar_t)));
  EXPECT_EQ(buffer.data, block);
  EXPECT_EQ(buffer.capacity, 20u);
  EXPECT_EQ(buffer.size, 20u);
  EXPECT_EQ(std::string(static_cast<char*>(buffer.data), 20), "0123456789abcdefghij");
  std::free(buffer.data);
}

// Runs one format into an existing sink. Repeated calls append, which lets a test cross the preset
// area's end in a second step.
void FormatToSink(FormatSink* sink, const char* format, ...) {
  va_list args;
  va_start(args, format);
  sink->FormatNarrow(format, &args);
  va_end(args);
}

// A growing sink keeps writing into a caller's preset area while it has room
// (one element stays free for the terminator), then moves to its own buffer.
TEST(GrowSink, PresetIsUsedUntilFullThenTakenOver) {
  char area[8];
  GrowNarrowSink sink;
  sink.preset.data = area;
  sink.preset.capacity = sizeof area;
  FormatToSink(&sink, "abc%d", 1234);  // 7 characters: still fits
  ASSERT_NE(sink.preset.data, nullptr);
  EXPECT_EQ(sink.preset.used, 7u);
  EXPECT_EQ(sink.buffer.data, nullptr);
  // The sink has not been asked to terminate the text, so it is compared by length.
  EXPECT_EQ(std::string(area, 7), "abc1234");

  FormatToSink(&sink, "%s", "x");  // 8 would leave no room for the NUL
  EXPECT_EQ(sink.preset.data, nullptr);
  // The seven characters from the preset area must be carried over in front of the new one. From
  // here on the sink's own buffer holds everything, while written counts across both calls.
  ASSERT_NE(sink.buffer.data, nullptr);
  EXPECT_EQ(std::string(static_cast<char*>(sink.buffer.data), sink.buffer.size), "abc1234x");
  EXPECT_EQ(sink.written, 8u);
  std::free(sink.buffer.data);
}

TEST(FormatSinkDeathTest, NegativePadIsFatal) {
  char buffer[8];
  FixedNarrowSink sink(buffer, 7);
  // EXPECT_DEATH runs the statement in a child process and matches the text as a pattern against
  // its error output. The number is part of the match, so it has to stay in step with what the
  // assert prints.
  EXPECT_DEATH(sink.Pad(' ', -1), "assert failed sync.util.string.strfmt:125");
}

}  // namespace
