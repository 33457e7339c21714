#include "sync/util/string/strfmt.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "sync/util/string/LocalizedStrings.h"
#include "sync/util/StringSerializable.h"
#include "tests/support/FormatCases.h"

namespace {

// Every format is followed by "|%d" with the argument 7, so a conversion
// that takes an argument of the wrong size (as 64-bit values and pointers
// differ on 32-bit x86) shows as a wrong number after the bar.
#define CASE(expected, format, ...)                                                  \
  FormatCase {                                                                       \
    __LINE__, std::string(expected) + "|7",                                          \
        [&]() -> std::string { return FormatA(format "|%d", __VA_ARGS__, 7); },      \
        [&]() -> std::wstring { return FormatW(L"" format L"|%d", __VA_ARGS__, 7); } \
  }

const char* const kNullText = nullptr;

TEST(SpecialConversionTest, SixtyFourBitDecimals) {
  RunCases({
      CASE("18446744073709551615", "%t", UINT64_MAX),
      CASE("18446744073709551615", "%z", UINT64_MAX),
      CASE("   42", "%5t", uint64_t{42}),
      CASE("007", "%.3z", uint64_t{7}),
      // No sign: the value is unsigned.
      CASE("4294967296", "%+t", uint64_t{1} << 32),
  });
}

TEST(SpecialConversionTest, CountedText) {
  RunCases({
      CASE("   ab", "%5.2m", "abc"),
      CASE("ab   ", "%-5.2m", "abc"),
      CASE("", "%.0m", "abc"),
      // Without a precision the length is unknown: nothing.
      CASE("", "%m", "abc"),
      // A null pointer writes nothing instead of faulting.
      CASE("", "%.4m", kNullText),
  });
  // Exactly precision bytes, NULs included (the string results end at a NUL,
  // the buffer forms count it).
  char buffer[8];
  EXPECT_EQ(FormatToBuffer(buffer, sizeof(buffer), "%.4m|%d", "ab\0cd", 7), 6);
  EXPECT_EQ(std::string(buffer, 6), std::string("ab\0c|7", 6));
  wchar_t wide[8];
  EXPECT_EQ(FormatToBufferW(wide, 8, L"%.4m|%d", "ab\0cd", 7), 6);
  EXPECT_EQ(std::wstring(wide, 6), std::wstring(L"ab\0c|7", 6));
}

TEST(SpecialConversionTest, UrlAndPercentEncoding) {
  RunCases({
      CASE("a/b%20c%3fd%3d%c3%a9", "%U", "a/b c?d=\xc3\xa9"),
      CASE("-._~/AZaz09", "%U", "-._~/AZaz09"),
      CASE("abc", "%.3U", "abcdef"),
      // A precision counts bytes exactly, NULs included.
      CASE("a%00b", "%.3U", "a\0b"),
      CASE("%3cNULL%3e", "%U", kNullText),
      CASE("%3cN", "%.2U", kNullText),
      // The stand-in for null is never read past its end.
      CASE("%3cNULL%3e", "%.40U", kNullText),
      CASE("", "%U", ""),
      // Width and flags mean nothing to U and e.
      CASE("ab", "%-8U", "ab"),
      CASE("%41%42", "%e", "AB"),
      CASE("%2f%7e%ff", "%e", "/~\xff"),
      CASE("", "%.0e", "AB"),
      CASE("%3c%4e%55%4c%4c%3e", "%e", kNullText),
  });
}

TEST(SpecialConversionTest, FixedPointDoubles) {
  RunCases({
      CASE("3.141590", "%f", 3.14159),
      // The stored double lies just below 2.675.
      CASE("2.67", "%.2f", 2.675),
      // Precision 0 drops the fraction without rounding.
      CASE("3.", "%.0f", 3.7),
      CASE("-0.500000", "%f", -0.5),
      CASE("-2.500000", "%f", -2.5),
      CASE("1.00", "%.2f", 0.999),
      CASE("1.000000", "%f", 0.9999996),
      CASE("-1.0", "%.1f", -0.96),
      CASE("0.05", "%.2f", 0.05),
      CASE("1.50    ", "%8.2f", 1.5),
      CASE("1.50    ", "%-8.2f", 1.5),
      CASE("+2.3", "%+.1f", 2.25),
      // The sign of a negative value below 1 is written once.
      CASE("-0.3", "%+.1f", -0.25),
      CASE(" 2.0", "% .1f", 2.0),
      CASE("-123456789.25", "%.2f", -123456789.25),
      // 0.5 has one decimal: the others are zeros.
      CASE("0.50000000000000000000", "%.20f", 0.5),
      CASE("0.", "%.0f", 0.0),
  });
}

// The decimals of 2^-1074, the smallest double: 323 zeros and the 751
// digits of 5^1074, worked out here in decimal.
std::string SmallestDoubleDecimals() {
  std::string power = "1";
  for (int n = 0; n < 1074; ++n) {
    int carry = 0;
    for (auto digit = power.rbegin(); digit != power.rend(); ++digit) {
      const int product = (*digit - '0') * 5 + carry;
      *digit = static_cast<char>('0' + product % 10);
      carry = product / 10;
    }
    if (carry != 0) power.insert(power.begin(), static_cast<char>('0' + carry));
  }
  return std::string(1074 - power.size(), '0') + power;
}

// The digits are those of the stored binary value, rounded half up at the
// last decimal, whatever the precision.
TEST(SpecialConversionTest, FixedPointDigitsOfTheStoredDouble) {
  const std::string tiny = SmallestDoubleDecimals();
  RunCases({
      // Stored just below the half: 0.14999999999999999445 and
      // 3.95989024999999994...
      CASE("0.1", "%.1f", 0.15),
      CASE("3.9598902", "%.7f", 3.95989025),
      CASE("1.00", "%.2f", 1.005),
      // Halves the double holds exactly go up, away from zero.
      CASE("0.13", "%.2f", 0.125),
      CASE("-0.13", "%.2f", -0.125),
      CASE("1.000000000000000222044604925031308084726333618164063", "%.51f", 1.0000000000000002),
      CASE("1.0000000000000002220446049250313080847263336181640625", "%.52f", 1.0000000000000002),
      // A carry through every decimal into the integer part.
      CASE("10.00", "%.2f", 9.9999),
      CASE("+1.00", "%+.2f", 0.996),
      CASE("-1.00", "% .2f", -0.996),
      // Rounded to zero, a negative value keeps its one sign.
      CASE("-0.00", "%+.2f", -0.004),
      // 0.1 is stored as 0.1000000000000000055511151231257827...
      CASE("0.10000000000000001", "%.17f", 0.1),
      CASE("0.100000000000000006", "%.18f", 0.1),
      CASE("0.100000000000000006  ", "%-22.18f", 0.1),
      CASE("0.29999999999999998890", "%.20f", 0.3),
      // The smallest double has 1074 decimals, the last a 5; past them only
      // zeros.
      CASE("0." + tiny.substr(0, 323) + "5", "%.324f", 5e-324),
      CASE("0." + tiny, "%.1074f", 5e-324),
      CASE("-0." + tiny + "000000", "%+.1080f", -5e-324),
  });
  // The largest precision the grammar takes, cut at the buffer.
  char buffer[40];
  EXPECT_EQ(FormatToBuffer(buffer, sizeof(buffer), "%.*f", INT32_MAX, 0.1), 39);
  EXPECT_STREQ(buffer, "0.1000000000000000055511151231257827021");
  EXPECT_EQ(FormatToBuffer(buffer, sizeof(buffer), "%.2147483647f", 5e-324), 39);
  EXPECT_STREQ(buffer, "0.0000000000000000000000000000000000000");
}

// What stays outside the digits: the caps, NaN, the ignored flags and the
// trailing field padding.
TEST(SpecialConversionTest, FixedPointLimits) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  RunCases({
      // The largest double below 2^63 is written in full.
      CASE("9223372036854774784.0", "%.1f", 9223372036854774784.0),
      CASE("4503599627370495.5", "%.1f", 4503599627370495.5),
      // From 2^63 on the largest 64-bit integer part stands in, without
      // fraction digits. NaN shows as 0, as does -0.0, without a sign.
      CASE("9223372036854775807.00", "%.2f", 9223372036854775808.0),
      CASE("9223372036854775807.00", "%.2f", infinity),
      CASE("-9223372036854775807.00", "%.2f", -infinity),
      CASE("0.00", "%.2f", nan),
      CASE("0.00", "%.2f", -nan),
      CASE("0.00", "%.2f", -0.0),
      // Without decimals the fraction goes, the sign stays.
      CASE("-0.", "%.0f", -0.5),
      // '#' and ':' are ignored; '0' pads no integer part.
      CASE("1.50", "%#.2f", 1.5),
      CASE("1.50", "%:.2f", 1.5),
      CASE("1.50    ", "%08.2f", 1.5),
      CASE("+0.000001  ", "%+11f", 0.000001),
  });
}

TEST(SpecialConversionTest, Digests) {
  uint8_t digest[20];
  for (int i = 0; i < 20; ++i) digest[i] = static_cast<uint8_t>(i);
  const uint8_t* const noDigest = nullptr;
  RunCases({
      CASE("000102030405060708090A0B0C0D0E0F10111213", "%H", digest),
      CASE("000102030405060708090a0b0c0d0e0f10111213", "%h", digest),
      // Width and precision are not used.
      CASE("000102030405060708090a0b0c0d0e0f10111213", "%50.2h", digest),
      CASE("", "%H", noDigest),
      CASE("", "%h", noDigest),
  });
  uint8_t high[20];
  std::memset(high, 0xAB, sizeof(high));
  high[0] = 0xFE;
  RunCases({
      CASE("FEABABABABABABABABABABABABABABABABABABAB", "%H", high),
  });
}

TEST(SpecialConversionTest, IPv4Addresses) {
  const uint32_t lan = 0xC0A80102;        // 192.168.1.2
  const uint32_t private10 = 0x0A000001;  // 10.0.0.1
  RunCases({
      CASE("192.168.1.2", "%I", lan),
      CASE("10.0.0.1", "%I", private10),
      CASE("010.000.000.001", "%03I", private10),
      CASE("010.000.000.001     ", "%-020I", private10),
      CASE("10.0.0.1    ", "%12I", private10),
      CASE("10.0.0.1    ", "%-12I", private10),
      CASE("255.255.255.255", "%I", 0xFFFFFFFFu),
      CASE("0.0.0.0", "%I", 0u),
  });
}

struct IPv6 {
  uint8_t bytes[16];
};

IPv6 Loopback() {
  IPv6 address = {};
  address.bytes[15] = 1;
  return address;
}

TEST(SpecialConversionTest, IPv6Addresses) {
  const IPv6 loopback = Loopback();
  IPv6 full;
  for (int i = 0; i < 16; ++i) full.bytes[i] = static_cast<uint8_t>(0x20 + i);
  const uint8_t* const noAddress = nullptr;
  RunCases({
      CASE("::1", "%V", loopback.bytes),
      CASE("::", "%.2V", loopback.bytes),
      CASE("   ::1", "%6V", loopback.bytes),
      CASE("::1   ", "%-6V", loopback.bytes),
      CASE("2021:2223:2425:2627:2829:2a2b:2c2d:2e2f", "%V", full.bytes),
      // A null pointer writes nothing instead of faulting.
      CASE("", "%V", noAddress),
  });
}

// The longest text forms (ISATAP) end in a dotted quad after six groups: 42
// characters.
TEST(IPv6TextTest, LongestTextForm) {
  IPv6 isatap;
  std::memset(isatap.bytes, 0xFF, sizeof(isatap.bytes));
  isatap.bytes[8] = 0;
  isatap.bytes[9] = 0;
  isatap.bytes[10] = 0x5E;
  isatap.bytes[11] = 0xFE;
  EXPECT_EQ(FormatA("%V|%d", isatap.bytes, 7), "ffff:ffff:ffff:ffff:0:5efe:255.255.255.255|7");
  NetAddress record = {};
  record.family = 23;
  std::memcpy(record.address, isatap.bytes, sizeof(record.address));
  record.port = 65535;
  EXPECT_EQ(FormatW(L"%A", &record), L"[ffff:ffff:ffff:ffff:0:5efe:255.255.255.255]:65535");
}

NetAddress MakeAddress(uint32_t family, std::vector<uint8_t> tail, uint16_t port) {
  NetAddress address = {};
  address.family = family;
  std::memcpy(address.address + 16 - tail.size(), tail.data(), tail.size());
  address.port = port;
  return address;
}

TEST(SpecialConversionTest, SocketAddresses) {
  const NetAddress v4 = MakeAddress(2, {192, 168, 1, 2}, 8080);
  const NetAddress v6 = MakeAddress(23, {1}, 443);
  const NetAddress mapped = MakeAddress(23, {0xFF, 0xFF, 10, 1, 2, 3}, 80);
  // Only the low 8 bits of the family count.
  const NetAddress v4HighFamily = MakeAddress(0x302, {127, 0, 0, 1}, 1);
  const NetAddress* const noAddress = nullptr;
  RunCases({
      CASE("192.168.1.2", "%a", &v4),
      CASE("192.168.1.2:8080", "%A", &v4),
      CASE("::1", "%a", &v6),
      CASE("[::1]:443", "%A", &v6),
      CASE("10.1.2.3:80", "%A", &mapped),
      CASE("10.1.2.3", "%a", &mapped),
      CASE("127.0.0.1:1", "%A", &v4HighFamily),
      CASE("192.168.1.2     ", "%16a", &v4),
      CASE("[::1]:443   ", "%-12A", &v6),
      // The I rules without a width: octets are not zero-padded, the field
      // is filled with blanks.
      CASE("192.168.1.2 ", "%012a", &v4),
      CASE("", "%A", noAddress),
  });
}

TEST(SpecialConversionTest, BitRates) {
  RunCases({
      CASE("11 Kb", "%Y", int64_t{1500}),
      CASE("1.5 Mb", "%Y", int64_t{200000}),
      CASE("15 Mb", "%Y", int64_t{2000000}),
      CASE("1.49 Gb", "%Y", int64_t{200000000}),
      CASE("14.9 Gb", "%Y", int64_t{2000000000}),
      CASE("0 Kb", "%Y", int64_t{0}),
      // Thresholds: 2^20 bits is the first Mb, 2^30 the first Gb.
      CASE("1023 Kb", "%Y", int64_t{131071}),
      CASE("1.0 Mb", "%Y", int64_t{131072}),
      CASE("10 Mb", "%Y", int64_t{1310720}),
      CASE("1.00 Gb", "%Y", int64_t{134217728}),
      CASE("10.0 Gb", "%Y", int64_t{1342177280}),
      CASE("11.72 Kb", "%.2Y", int64_t{1500}),
      CASE("1 Mb", "%.0Y", int64_t{200000}),
      CASE("11 Kb   ", "%8Y", int64_t{1500}),
      CASE("11 Kb   ", "%-8Y", int64_t{1500}),
  });
}

class ByteSizeTest : public testing::Test {
 protected:
  void SetUp() override {
    const wchar_t* const units[] = {L"B", L"EB", L"GB", L"kB", L"MB", L"PB", L"TB"};
    for (int i = 0; i <= 6; ++i) LocalizedStrings[i] = units[i];
  }
  void TearDown() override {
    for (int i = 0; i <= 6; ++i) LocalizedStrings[i].clear();
  }
};

TEST_F(ByteSizeTest, UnitsAndDecimals) {
  const int64_t kGiB = int64_t{1} << 30;
  RunCases({
      CASE("0.0 kB", "%Z", int64_t{0}),
      CASE("0.4 kB", "%Z", int64_t{500}),
      CASE("1.5 kB", "%Z", int64_t{1536}),
      CASE("1023.9 kB", "%Z", int64_t{1048575}),
      CASE("1.0 MB", "%Z", int64_t{1048576}),
      CASE("5.0 GB", "%Z", 5 * kGiB),
      CASE("3.0 TB", "%Z", 3 * (kGiB << 10)),
      CASE("2.0 PB", "%Z", 2 * (kGiB << 20)),
      // The top of the range falls into EB, in hundredths.
      CASE("0.0 EB", "%Z", int64_t{92233720368547758}),
      CASE("1.50 kB", "%#Z", int64_t{1536}),
      CASE("20.0 kB", "%#Z", int64_t{20480}),
      CASE("1023 kB", "%#Z", int64_t{1048575}),
      CASE("0.0 kB", "%#Z", int64_t{0}),
      CASE("0.07 EB", "%#Z", int64_t{92233720368547758}),
      CASE("+1.5 kB", "%+Z", int64_t{1536}),
      CASE("0.0 kB  ", "%8Z", int64_t{0}),
      CASE("0.0 kB  ", "%-8Z", int64_t{0}),
  });
}

TEST_F(ByteSizeTest, UnitNamesComeFromTheTable) {
  LocalizedStrings[3] = L"Ko";
  EXPECT_EQ(FormatW(L"%Z", int64_t{1536}), L"1.5 Ko");
  // overlayext never fills the table: the unit is empty there.
  LocalizedStrings[4].clear();
  EXPECT_EQ(FormatW(L"%Z|", int64_t{1048576}), L"1.0 |");
  EXPECT_EQ(FormatA("%Z|", int64_t{1048576}), "1.0 |");
}

class FixedText : public StringSerializable {
 public:
  explicit FixedText(std::wstring text) : text_(std::move(text)) {}
  std::wstring ToWString() const override { return text_; }
  std::string ToString() const override { return std::string(text_.begin(), text_.end()); }

 private:
  std::wstring text_;
};

TEST(SpecialConversionTest, SerializableObjects) {
  const FixedText abc(L"abc");
  const FixedText wide(L"\x20ac\x00e9");
  const StringSerializable* const noObject = nullptr;
  const StringSerializable* const object = &abc;
  RunCases({
      CASE("abc", "%O", object),
      // Width and precision are not used.
      CASE("abc", "%10O", object),
      CASE("abc", "%-10.1O", object),
      CASE("", "%O", noObject),
  });
  const StringSerializable* const euro = &wide;
  EXPECT_EQ(FormatW(L"%O", euro), L"\x20ac\x00e9");
  // A narrow sink keeps the low 8 bits of each unit.
  EXPECT_EQ(FormatA("%O", euro), "\xac\xe9");
}

TEST(SpecialConversionTest, LettersThatPrintNothing) {
  const char letters[] = "CEFGJKMNPQRTWgjknqrvwy";
  for (const char* p = letters; *p != 0; ++p) {
    SCOPED_TRACE(*p);
    const std::string format = std::string("<%") + *p + ">%d";
    EXPECT_EQ(FormatA(format.c_str(), 7), "<>7");
  }
  // A size letter after a size letter is the conversion letter.
  EXPECT_EQ(FormatA("%Ll|%t", uint64_t{5}), "|5");
}

// Output cut at the sink's limit.
TEST(SpecialConversionTest, CutAtTheLimit) {
  char buffer[16];
  EXPECT_EQ(FormatToBuffer(buffer, 6, "%U", "a b"), 5);
  EXPECT_STREQ(buffer, "a%20b");
  // Input bytes are cut to the space left, the encoding to the limit.
  EXPECT_EQ(FormatToBuffer(buffer, 4, "%U", "a b"), 3);
  EXPECT_STREQ(buffer, "a%2");
  EXPECT_EQ(FormatToBuffer(buffer, 4, "%Z", int64_t{1536}), 3);
  EXPECT_STREQ(buffer, "1.5");
  EXPECT_EQ(FormatToBuffer(buffer, 8, "%f", 2.5), 7);
  EXPECT_STREQ(buffer, "2.50000");
  EXPECT_EQ(FormatToBuffer(buffer, 6, "%I", 0xC0A80102u), 5);
  EXPECT_STREQ(buffer, "192.1");

  // A cut object text keeps its start rather than turning into blanks.
  const FixedText text(L"abcdef");
  const StringSerializable* const object = &text;
  wchar_t wide[16];
  EXPECT_EQ(FormatToBufferW(wide, 4, L"%O", object), 3);
  EXPECT_STREQ(wide, L"abc");
  EXPECT_EQ(FormatToBufferW(wide, 6, L"xy%O", object), 5);
  EXPECT_STREQ(wide, L"xyabc");
}

TEST(SpecialConversionDeathTest, ReservedLettersAreFatal) {
  EXPECT_DEATH(FormatA("%B"), "assert failed sync.util.string.strfmt:691");
  EXPECT_DEATH(FormatW(L"%D"), "assert failed sync.util.string.strfmt:697");
}

}  // namespace
