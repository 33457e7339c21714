#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "support/GuardedBytes.h"
#include "sync/util/MemStream.h"

namespace {

// The callbacks are reached through the table minizip receives.
class MemStreamTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bytes_.ok());
    base_ = reinterpret_cast<const uint8_t*>(bytes_.begin());
    stream_ = MemStream{base_, 10, base_, 0};
  }

  uLong Read(void* buffer, uLong count) {
    return functions_.zread_file(functions_.opaque, &stream_, buffer, count);
  }
  long Seek(ZPOS64_T offset, int origin) {
    return functions_.zseek64_file(functions_.opaque, &stream_, offset, origin);
  }
  ZPOS64_T Tell() { return functions_.ztell64_file(functions_.opaque, &stream_); }
  int TestError() { return functions_.zerror_file(functions_.opaque, &stream_); }
  std::string ReadAll(uLong count) {
    std::string out(count, '\0');
    out.resize(Read(&out[0], count));
    return out;
  }

  // Ten bytes followed by an inaccessible page.
  GuardedBytes bytes_{"0123456789"};
  const uint8_t* base_ = nullptr;
  MemStream stream_ = {};
  zlib_filefunc64_def functions_ = MemStream::Functions();
};

TEST_F(MemStreamTest, OpenTurnsTheGivenRecordIntoTheStream) {
  EXPECT_EQ(functions_.opaque, nullptr);
  void* file = functions_.zopen64_file(nullptr, &stream_, ZLIB_FILEFUNC_MODE_READ);
  EXPECT_EQ(file, &stream_);
  EXPECT_EQ(functions_.zclose_file(nullptr, file), 0);
  EXPECT_EQ(functions_.zwrite_file(nullptr, file, "ab", 2), 0u);
  EXPECT_EQ(std::string(bytes_.str()), "0123456789");  // nothing written
}

TEST_F(MemStreamTest, ReadCopiesWhatIsLeftAndAdvances) {
  EXPECT_EQ(ReadAll(4), "0123");
  EXPECT_EQ(stream_.position, base_ + 4);
  EXPECT_EQ(ReadAll(100), "456789");  // cut at the end of the block
  EXPECT_EQ(stream_.position, base_ + 10);
}

TEST_F(MemStreamTest, ReadAtTheEndCopiesNothingAndReportsNoError) {
  ASSERT_EQ(ReadAll(10), "0123456789");
  stream_.status = 7;
  char byte = 'x';
  EXPECT_EQ(Read(&byte, 1), 0u);
  EXPECT_EQ(byte, 'x');
  EXPECT_EQ(stream_.status, 0u);
  EXPECT_EQ(TestError(), 0);
}

TEST_F(MemStreamTest, TellAnswersTheLengthWhereverThePositionIs) {
  EXPECT_EQ(Tell(), 10u);
  ReadAll(3);
  EXPECT_EQ(Tell(), 10u);
  Seek(25, ZLIB_FILEFUNC_SEEK_SET);
  EXPECT_EQ(Tell(), 10u);
}

struct SeekCase {
  ZPOS64_T offset;
  int origin;
  const char* then;  // what a read of 4 bytes gives afterwards
};

void PrintTo(const SeekCase& c, std::ostream* os) {
  *os << "offset " << c.offset << ", origin " << c.origin;
}

class MemStreamSeekTest : public MemStreamTest, public testing::WithParamInterface<SeekCase> {};

TEST_P(MemStreamSeekTest, SeekGoesToTheOffsetFromTheStartWhateverTheOrigin) {
  const SeekCase& c = GetParam();
  ReadAll(5);  // a current position that the origin would matter to
  EXPECT_EQ(Seek(c.offset, c.origin), 0);
  EXPECT_EQ(ReadAll(4), c.then);
  EXPECT_EQ(TestError(), 0);
}

// Offsets come from the archive's own fields. Past the end, a read finds
// nothing, however large the offset: in the 32-bit build an offset of 2^32
// plus a little, or close to 2^64, must not wrap to an address in or before
// the block.
INSTANTIATE_TEST_SUITE_P(Offsets, MemStreamSeekTest,
                         testing::Values(SeekCase{0, ZLIB_FILEFUNC_SEEK_END, "0123"},
                                         SeekCase{2, ZLIB_FILEFUNC_SEEK_CUR, "2345"},
                                         SeekCase{8, ZLIB_FILEFUNC_SEEK_SET, "89"},
                                         SeekCase{10, ZLIB_FILEFUNC_SEEK_SET, ""},
                                         SeekCase{11, ZLIB_FILEFUNC_SEEK_CUR, ""},
                                         SeekCase{0x100000002ull, ZLIB_FILEFUNC_SEEK_SET, ""},
                                         SeekCase{0xFFFFFFFFull, ZLIB_FILEFUNC_SEEK_SET, ""},
                                         SeekCase{~0ull - 3, ZLIB_FILEFUNC_SEEK_SET, ""},
                                         SeekCase{~static_cast<ZPOS64_T>(0) << 32,
                                                  ZLIB_FILEFUNC_SEEK_END, ""}));

TEST(MemStreamEmptyTest, AnEmptyBlockReadsNothing) {
  MemStream stream = {nullptr, 0, nullptr, 0};
  zlib_filefunc64_def functions = MemStream::Functions();
  char byte = 'x';
  functions.zseek64_file(nullptr, &stream, 0, ZLIB_FILEFUNC_SEEK_END);
  EXPECT_EQ(functions.ztell64_file(nullptr, &stream), 0u);
  EXPECT_EQ(functions.zread_file(nullptr, &stream, &byte, 1), 0u);
  EXPECT_EQ(byte, 'x');
}

}  // namespace
