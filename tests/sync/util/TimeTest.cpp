/*
 * Checks time conversion and formatting, together with the run-time binding of the ntdll function
 * behind it. The import table's bytes are checked first, then the bound entry, then the
 * conversions that use it. The function entry is shared by the whole process, and one test clears
 * it on purpose, so code that needs it must be able to bind it again.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include "sync/util/NtdllImports.h"
#include "sync/util/Time.h"

namespace {

// 100-ns units between 1601-01-01 and 1970-01-01.
constexpr uint64_t kUnixEpochFileTime = 116444736000000000ull;
constexpr uint64_t kTicksPerSecond = 10000000ull;

// Splits the 64-bit count into two 32-bit halves; the cast for the low part drops the upper bits,
// which the shift then supplies.
FILETIME MakeFileTime(uint64_t ticks) {
  FILETIME fileTime;
  fileTime.dwLowDateTime = static_cast<DWORD>(ticks);
  fileTime.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return fileTime;
}

TEST(NtdllImportsTest, TableNamesOneModuleWithOneFunction) {
  static const char kExpected[] = "ntdll.dll\0RtlTimeToSecondsSince1970\0\0";
  // sizeof includes the literal's implicit terminator, so three zero bytes are compared after the
  // function name. The table must be at least that long, 38 bytes.
  ASSERT_EQ(std::memcmp(NtdllImportTable, kExpected, sizeof kExpected), 0);
}

TEST(NtdllImportsTest, BindingFillsTheEntry) {
  ASSERT_TRUE(BindNtdllFunctions());
  FARPROC expected = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlTimeToSecondsSince1970");
  ASSERT_NE(expected, nullptr);
  EXPECT_EQ(NtdllFunctions[kRtlTimeToSecondsSince1970].load(), expected);
  EXPECT_NE(RtlTimeToSecondsSince1970Entry(), nullptr);
  EXPECT_EQ(BoundRtlTimeToSecondsSince1970(), RtlTimeToSecondsSince1970Entry());
}

TEST(NtdllImportsTest, BindsWhenTheEntryIsNull) {
  NtdllFunctions[kRtlTimeToSecondsSince1970].store(nullptr);
  EXPECT_NE(BoundRtlTimeToSecondsSince1970(), nullptr);
  // Cleared a second time because the call above has just filled it; now the conversion has to
  // bind the entry by itself.
  NtdllFunctions[kRtlTimeToSecondsSince1970].store(nullptr);
  EXPECT_EQ(FileTimeToUnixTime(MakeFileTime(kUnixEpochFileTime + 5 * kTicksPerSecond)), 5u);
}

struct SecondsCase {
  const char* name;
  uint64_t fileTime;
  uint32_t seconds;
};

class FileTimeToUnixTimeTest : public testing::TestWithParam<SecondsCase> {};

TEST_P(FileTimeToUnixTimeTest, GivesSecondsSince1970) {
  EXPECT_EQ(FileTimeToUnixTime(MakeFileTime(GetParam().fileTime)), GetParam().seconds);
}

// Zero is an ambiguous result: the epoch gives it, and so do times before 1970 and times from 2^32
// seconds on. "FractionDropped" adds 9,999,999 ticks, one short of a full second, and must still
// give 1000000000.
INSTANTIATE_TEST_SUITE_P(
    Times, FileTimeToUnixTimeTest,
    testing::Values(SecondsCase{"Epoch", kUnixEpochFileTime, 0},
                    // 2001-09-09 01:46:40 UTC.
                    SecondsCase{"BillionSeconds",
                                kUnixEpochFileTime + 1000000000ull * kTicksPerSecond, 1000000000u},
                    SecondsCase{
                        "FractionDropped",
                        kUnixEpochFileTime + 1000000000ull * kTicksPerSecond + kTicksPerSecond - 1,
                        1000000000u},
                    // 2106-02-07 06:28:15 UTC is the last second that 32 bits hold.
                    SecondsCase{"LastSecond", kUnixEpochFileTime + 0xFFFFFFFFull * kTicksPerSecond,
                                0xFFFFFFFFu},
                    SecondsCase{"BeyondThirtyTwoBits",
                                kUnixEpochFileTime + 0x100000000ull * kTicksPerSecond, 0},
                    SecondsCase{"Before1970", kUnixEpochFileTime - kTicksPerSecond, 0}),
    [](const testing::TestParamInfo<SecondsCase>& info) { return std::string(info.param.name); });

TEST(GetUnixTimeTest, AgreesWithTheRuntimeClock) {
  const time_t before = std::time(nullptr);
  const uint32_t now = GetUnixTime();
  const time_t after = std::time(nullptr);
  // The value must lie between two readings of the runtime clock, with a second of slack on each
  // side in case the clocks tick over at different moments. Widening to signed 64 bits keeps the
  // unsigned result out of mixed-sign comparisons.
  EXPECT_GE(static_cast<int64_t>(now), static_cast<int64_t>(before) - 1);
  EXPECT_LE(static_cast<int64_t>(now), static_cast<int64_t>(after) + 1);
}

struct StampCase {
  SYSTEMTIME time;  // year, month, day of week, day, hour, minute, second, ms
  const char* text;
};

class FormatTimestampTest : public testing::TestWithParam<StampCase> {};

// The user's default locale decides the calendar; the Wine prefix's is
// Gregorian, as the pictures assume.
TEST_P(FormatTimestampTest, GivesDateTimeAndMilliseconds) {
  EXPECT_EQ(FormatTimestamp(GetParam().time), GetParam().text);
}

// Milliseconds are padded to three digits: 42 becomes "042" and 5 becomes "005". In {2024, 1, 3,
// 31, ...} the 3 is the weekday, Wednesday, which does not appear in the text; 31 is the day.
INSTANTIATE_TEST_SUITE_P(
    Stamps, FormatTimestampTest,
    testing::Values(StampCase{{2024, 1, 3, 31, 13, 45, 7, 42}, "2024-01-31 13:45:07.042"},
                    StampCase{{2024, 1, 3, 31, 13, 45, 7, 5}, "2024-01-31 13:45:07.005"},
                    StampCase{{2000, 2, 2, 29, 0, 0, 0, 0}, "2000-02-29 00:00:00.000"},
                    StampCase{{1999, 12, 5, 31, 23, 59, 59, 999}, "1999-12-31 23:59:59.999"}));

}  // namespace
