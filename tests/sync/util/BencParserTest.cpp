#include "sync/util/BencParser.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "support/GuardedBytes.h"

namespace {

struct Token {
  BencToken kind;
  std::string text;
  bool operator==(const Token& other) const { return kind == other.kind && text == other.text; }
};

std::ostream& operator<<(std::ostream& out, const Token& token) {
  return out << static_cast<int>(token.kind) << " \"" << token.text << "\"";
}

constexpr BencToken kInt = BencToken::Integer;
constexpr BencToken kStr = BencToken::String;
constexpr BencToken kList = BencToken::ListStart;
constexpr BencToken kDict = BencToken::DictStart;
constexpr BencToken kEnd = BencToken::End;
constexpr BencToken kErr = BencToken::Error;
constexpr BencToken kEoi = BencToken::EndOfInput;

// Tokens up to and including the first EndOfInput, or the second Error in a
// row (to show whether an Error sticks), at most 32.
std::vector<Token> Tokenize(BencParser& parser) {
  std::vector<Token> tokens;
  int errors = 0;
  while (tokens.size() < 32) {
    const char* start = nullptr;
    uint64_t length = 99;
    BencToken kind = parser.NextToken(&start, &length);
    std::string text;
    if (kind == kInt || kind == kStr) {
      text.assign(start, static_cast<size_t>(length));
    } else {
      EXPECT_EQ(length, 0u) << "token " << static_cast<int>(kind) << " carries a length";
    }
    tokens.push_back(Token{kind, text});
    if (kind == kEoi) break;
    errors = kind == kErr ? errors + 1 : 0;
    if (errors == 2) break;
  }
  return tokens;
}

struct TokenCase {
  const char* name;
  std::string input;
  std::vector<Token> tokens;
  std::string inputAfter;  // the input once tokenized (the ':' repair writes)
};

class BencParserTokens : public ::testing::TestWithParam<TokenCase> {};

// Every input sits right before an inaccessible page, so a read past the end
// of the input fails the test by faulting.
TEST_P(BencParserTokens, CutsInputIntoTokens) {
  const TokenCase& c = GetParam();
  GuardedBytes bytes(c.input);
  ASSERT_TRUE(bytes.ok());
  BencParser parser(bytes.begin(), bytes.end());
  EXPECT_EQ(Tokenize(parser), c.tokens);
  EXPECT_EQ(bytes.str(), c.inputAfter);
}

const std::string k13 = "1234567890123";

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, BencParserTokens,
    ::testing::Values(
        TokenCase{"Empty", "", {{kEoi, ""}}, ""},
        TokenCase{"Brackets", "ldeX", {{kList, ""}, {kDict, ""}, {kEnd, ""}, {kErr, ""}, {kEoi, ""}}, "ldeX"},
        TokenCase{"Integer", "i12ei-3e", {{kInt, "12"}, {kInt, "-3"}, {kEoi, ""}}, "i12ei-3e"},
        TokenCase{"LeadingZerosAndEmpty", "i007eiei-e", {{kInt, "007"}, {kInt, ""}, {kInt, "-"}, {kEoi, ""}},
                  "i007eiei-e"},
        TokenCase{"IntegerRunsToEnd", "i12", {{kInt, "12"}, {kEoi, ""}}, "i12"},
        TokenCase{"IntegerMissingEnd", "i12l", {{kInt, "12"}, {kList, ""}, {kEoi, ""}}, "i12l"},
        TokenCase{"IntegerThenJunk", "i12x", {{kInt, "12"}, {kErr, ""}, {kEoi, ""}}, "i12x"},
        TokenCase{"OnlyOneMinus", "i--e", {{kInt, "-"}, {kErr, ""}, {kEnd, ""}, {kEoi, ""}}, "i--e"},
        TokenCase{"ColonRepairShort", "i5:e", {{kInt, "5"}, {kEnd, ""}, {kEoi, ""}}, "i5ee"},
        TokenCase{"ColonRepairAtEnd", "i-5:", {{kInt, "-5"}, {kEoi, ""}}, "i-5e"},
        // 13 bytes after the 'i': p + 13 is the end, so the ':' itself is rewritten.
        TokenCase{"ColonRepairTwelveDigits", "i123456789012:", {{kInt, "123456789012"}, {kEoi, ""}},
                  "i123456789012e"},
        TokenCase{"ColonRepairThirteenDigits", "i" + k13 + ":e", {{kInt, k13}, {kEnd, ""}, {kEoi, ""}},
                  "i" + k13 + "ee"},
        // With 14 or more bytes after the 'i' the text is the 13 bytes after
        // it, whatever they are, and the byte after them becomes 'e'.
        TokenCase{"ColonRepairCutsThirteenBytes", "i5:3:abcdefghiee", {{kInt, "5:3:abcdefghi"}, {kEnd, ""}, {kEoi, ""}},
                  "i5:3:abcdefghiee"},
        TokenCase{"ColonRepairOverwrites", "i12345678901234:", {{kInt, k13}, {kErr, ""}, {kEoi, ""}},
                  "i1234567890123e:"},
        TokenCase{"String", "3:abc0:", {{kStr, "abc"}, {kStr, ""}, {kEoi, ""}}, "3:abc0:"},
        TokenCase{"StringLeadingZeros", "007:abcdefgX", {{kStr, "abcdefg"}, {kErr, ""}, {kEoi, ""}}, "007:abcdefgX"},
        TokenCase{"StringWithNul", std::string("3:a\0b", 5), {{kStr, std::string("a\0b", 3)}, {kEoi, ""}},
                  std::string("3:a\0b", 5)},
        // The byte that is no ':' stays unread.
        TokenCase{"StringLengthWithoutColon", "3le", {{kErr, ""}, {kList, ""}, {kEnd, ""}, {kEoi, ""}}, "3le"},
        TokenCase{"StringLengthRunsToEnd", "12", {{kErr, ""}, {kEoi, ""}}, "12"},
        TokenCase{"NegativeLength", "-1:a", {{kErr, ""}, {kStr, "a"}, {kEoi, ""}}, "-1:a"},
        // A string longer than the input poisons the parser for good.
        TokenCase{"StringTakesAnyBytes", "5:abei1e", {{kStr, "abei1"}, {kEnd, ""}, {kEoi, ""}}, "5:abei1e"},
        TokenCase{"StringUpToEnd", "4:lele", {{kStr, "lele"}, {kEoi, ""}}, "4:lele"},
        TokenCase{"StringBeyondInputSticks", "5:lele", {{kErr, ""}, {kErr, ""}}, "5:lele"},
        TokenCase{"HugeLengthDigitsStick", "99999999999999999999999999:le", {{kErr, ""}, {kErr, ""}},
                  "99999999999999999999999999:le"}),
    [](const ::testing::TestParamInfo<TokenCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(BencParser, NullEmptyInputIsEndOfInput) {
  BencParser parser(nullptr, nullptr);
  const char* start = nullptr;
  uint64_t length = 1;
  EXPECT_EQ(parser.NextToken(&start, &length), kEoi);
  EXPECT_EQ(length, 0u);
}

// Lengths pass through signed 32-bit counts after the tokenizer, so 2^31 and
// more is refused even when the input is that long. The input is a reserved,
// mostly uncommitted 2 GiB range: the tokenizer only compares the length with
// the bytes left, and never reads the string's bytes.
TEST(BencParser, RefusesStringLengthOfTwoToThe31) {
  const uint64_t kSpan = (uint64_t{1} << 31) + 0x10000;
  if (sizeof(void*) < 8) {
    GTEST_SKIP() << "a 32-bit process has no 2 GiB of contiguous address space for the input";
  }
  char* base = static_cast<char*>(
      VirtualAlloc(nullptr, static_cast<size_t>(kSpan), MEM_RESERVE, PAGE_NOACCESS));
  if (base == nullptr)
    GTEST_SKIP() << "cannot reserve 2 GiB of address space (error " << GetLastError() << ")";
  ASSERT_NE(VirtualAlloc(base, 0x1000, MEM_COMMIT, PAGE_READWRITE), nullptr);
  char* end = base + kSpan;

  struct Case {
    const char* header;
    BencToken expected;
    uint64_t length;
  };
  for (const Case& c : {Case{"2147483647:", kStr, 0x7FFFFFFF}, Case{"2147483648:", kErr, 0},
                        Case{"4294967296:", kErr, 0}, Case{"0002147483648:", kErr, 0}}) {
    SCOPED_TRACE(c.header);
    std::memcpy(base, c.header, std::strlen(c.header));
    BencParser parser(base, end);
    const char* start = nullptr;
    uint64_t length = 0;
    EXPECT_EQ(parser.NextToken(&start, &length), c.expected);
    EXPECT_EQ(length, c.length);
    if (c.expected == kStr) {
      EXPECT_EQ(start, base + std::strlen(c.header));
    } else {
      EXPECT_EQ(parser.NextToken(&start, &length), kErr) << "the refusal sticks";
    }
  }
  VirtualFree(base, 0, MEM_RELEASE);
}

}  // namespace
