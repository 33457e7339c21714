// The decoder (BencodedDict::Parse over a BencParser) and the encoder.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/BencodeText.h"
#include "support/GuardedBytes.h"
#include "sync/util/BencParser.h"
#include "sync/util/BencodedDict.h"
#include "sync/util/string/GrowBuffer.h"

namespace {

// One row of the decode table. When ok is false the canonical text is not used, because the test
// returns before comparing it.
struct DecodeCase {
  const char* name;
  std::string input;
  bool ok;
  std::string canonical;  // the decoded value's encoding
};

class BencodeDecode : public ::testing::TestWithParam<DecodeCase> {};

// Every input lies right before an inaccessible page: no case may read a
// byte past its input.
TEST_P(BencodeDecode, DecodesOrFailsWholly) {
  const DecodeCase& c = GetParam();
  BencodedDict value;
  // The value starts out as a string, so a decode that fails must clear it and one that succeeds
  // must replace it; neither may leave the old content behind.
  value.SetString("stale", 5);
  ASSERT_EQ(DecodeGuarded(c.input, &value), c.ok);
  if (!c.ok) {
    // A failure leaves no half-built value: for li1e the integer has already been read when the
    // input ends, yet the list is not kept.
    EXPECT_EQ(value.kind(), BencKind::None);
    return;
  }
  // The encoding shows what the lenient reading made of the input: l03:abc0:e comes back as
  // l3:abc0:e, and dictionary keys come back sorted.
  const std::string text = EncodeToString(value);
  EXPECT_EQ(text, c.canonical);
  // Canonical text reads back as itself.
  BencodedDict again;
  ASSERT_TRUE(DecodeGuarded(text, &again));
  EXPECT_EQ(EncodeToString(again), text);
}

// Thirteen digits is the longest number that the ':' repair leaves whole. The repair rewrites at
// most the 14th byte after the 'i', which here is the ':' itself; with one digit more it would
// overwrite a digit.
const std::string k13 = "1234567890123";

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, BencodeDecode,
    ::testing::Values(
        DecodeCase{"Dictionary", "d1:ai1ee", true, "d1:ai1ee"},
        DecodeCase{"EmptyList", "le", true, "le"},
        DecodeCase{"EmptyDictionary", "de", true, "de"},
        DecodeCase{"Nested", "d4:listl1:ad1:bi2eelee1:xdee", true, "d4:listl1:ad1:bi2eelee1:xdee"},
        DecodeCase{"EmptyKey", "d0:i1ee", true, "d0:i1ee"},
        DecodeCase{"BinaryString", std::string("l3:a\0\xFF" "e", 7), true, std::string("l3:a\0\xFF" "e", 7)},
        // Only a list or a dictionary is a record.
        DecodeCase{"EmptyInput", "", false, ""},
        DecodeCase{"TopLevelInteger", "i5e", false, ""},
        DecodeCase{"TopLevelString", "3:abc", false, ""},
        DecodeCase{"TopLevelEnd", "e", false, ""},
        DecodeCase{"TopLevelJunk", "x", false, ""},
        // What follows the top-level value is never looked at.
        DecodeCase{"TrailingJunk", "d1:ai1eeXX::9999", true, "d1:ai1ee"},
        DecodeCase{"TrailingValue", "lei5e", true, "le"},
        // Integers: leading zeros, empty and signed zero, saturation.
        DecodeCase{"IntegerLeniency", "li007ei-0eiei-ee", true, "li7ei0ei0ei0ee"},
        DecodeCase{"Int64Limits", "li-9223372036854775808ei9223372036854775808ee", true,
                   "li-9223372036854775808ei9223372036854775807ee"},
        DecodeCase{"SaturatesBothWays", "li-99999999999999999999999ei00099999999999999999999ee", true,
                   "li-9223372036854775808ei9223372036854775807ee"},
        DecodeCase{"IntegerMissingEnd", "li12lee", true, "li12elee"},
        DecodeCase{"IntegerThenJunk", "li12xe", false, ""},
        DecodeCase{"ColonForEnd", "li5:e", true, "li5ee"},
        DecodeCase{"ColonAfterThirteenDigits", "li" + k13 + ":e", true, "li" + k13 + "ee"},
        DecodeCase{"ColonCutsThirteenBytes", "li5:3:abcdefghiee", true, "li5ee"},
        DecodeCase{"NegativeColonForEnd", "d1:ai-42:e", true, "d1:ai-42ee"},
        // Strings.
        DecodeCase{"StringLeadingZeros", "l03:abc0:e", true, "l3:abc0:e"},
        DecodeCase{"NegativeLength", "l-1:ae", false, ""},
        DecodeCase{"StringBeyondInput", "l5:abe", false, ""},
        DecodeCase{"HugeStringLength", "l99999999999999999999999:abe", false, ""},
        DecodeCase{"LengthWithoutColon", "l3abce", false, ""},
        // Dictionaries: keys are unique strings in any order.
        DecodeCase{"DuplicateKey", "d1:a1:b1:a1:ce", false, ""},
        DecodeCase{"DuplicateUpToNul", std::string("d1:ai1e3:a\0bi2ee", 16), false, ""},
        DecodeCase{"IntegerKey", "di1ei2ee", false, ""},
        DecodeCase{"ListKey", "dlei2ee", false, ""},
        DecodeCase{"KeyWithoutValue", "d1:ae", false, ""},
        DecodeCase{"KeyThenInputEnds", "d1:a", false, ""},
        DecodeCase{"KeysOutOfOrder", "d1:bi1e1:ai2ee", true, "d1:ai2e1:bi1ee"},
        DecodeCase{"KeysInCStringOrder", "d1:bi1e3:abci2e2:abi3ee", true, "d2:abi3e3:abci2e1:bi1ee"},
        // Input that ends inside a container.
        DecodeCase{"ListNotClosed", "li1e", false, ""},
        DecodeCase{"IntegerAtEnd", "li", false, ""},
        DecodeCase{"DigitsAtEnd", "li1234", false, ""},
        DecodeCase{"DictValueDigitsAtEnd", "d1:ai12", false, ""},
        DecodeCase{"OpenOnly", "l", false, ""},
        DecodeCase{"InnerNotClosed", "ld1:ai1ee", false, ""},
        DecodeCase{"JunkInside", "l?e", false, ""}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(BencodeDecoder, IntegersDecodeAsInt64) {
  BencodedDict value;
  ASSERT_TRUE(DecodeGuarded("d1:ai1e1:bli-2eee", &value));
  // The decoder stores even a small number as Int64, while InsertInt stores Int32, so code that
  // tests the kind has to allow for both.
  EXPECT_EQ(value.Find("a")->kind(), BencKind::Int64);
  EXPECT_EQ(value.Find("a")->payload(), 1);
  const BencodedDict& item = value.Find("b")->GetList()->at(0);
  EXPECT_EQ(item.kind(), BencKind::Int64);
  EXPECT_EQ(item.payload(), -2);
}

TEST(BencodeDecoder, ColonRepairWritesIntoInput) {
  struct Case {
    std::string input;
    std::string after;
  };
  // In the third case 14 or more bytes follow the 'i', so the repair goes to the byte after the 13
  // characters 5:3:abcdefghi. That byte is already an 'e', which is why the input looks unchanged
  // although the number was cut there.
  for (const Case& c : {Case{"li5:e", "li5ee"}, Case{"li" + k13 + ":e", "li" + k13 + "ee"},
                        Case{"li5:3:abcdefghiee", "li5:3:abcdefghiee"}}) {
    // The test holds the buffer itself because it has to look at the bytes again after the parse.
    GuardedBytes bytes(c.input);
    ASSERT_TRUE(bytes.ok());
    BencParser parser(bytes.begin(), bytes.end());
    BencodedDict value;
    EXPECT_TRUE(value.Parse(&parser)) << c.input;
    EXPECT_EQ(bytes.str(), c.after);
  }
}

// Counts the tokens the decoder asks for.
class CountingParser : public IBencParser {
 public:
  CountingParser(char* start, char* end) : inner_(start, end) {}
  BencToken NextToken(const char** start, uint64_t* length) override {
    // Counted before forwarding, so a request answered with Error or EndOfInput counts too.
    ++calls;
    return inner_.NextToken(start, length);
  }
  int calls = 0;

 private:
  BencParser inner_;
};

TEST(BencodeDecoder, StopsAtTheTopLevelEnd) {
  // The tail announces five bytes where only four remain, so asking for a seventh token would
  // yield an Error. The decoder has to stop by its own nesting count, at the 'e' that closes the
  // outer dictionary.
  std::string input =
      "d1:ali1eee"
      "5:junk";
  CountingParser parser(&input[0], &input[0] + input.size());
  BencodedDict value;
  ASSERT_TRUE(value.Parse(&parser));
  EXPECT_EQ(parser.calls, 6);  // d, 1:a, l, i1e, e, e
}

// The token text of an integer ends where the token ends, not at a NUL.
TEST(BencodeDecoder, IntegerTokenConvertsOnlyItsOwnBytes) {
  struct Case {
    const char* text;
    uint64_t length;
    int64_t expected;
  };
  // The length cuts the text, so 2 bytes of 12345 give 12, and a lone minus or no text at all
  // gives 0. With UINT64_MAX the conversion stops at the NUL, and in 5:3:abcdefghi it stops at the
  // first ':'. Numbers of one digit too many saturate, while -9223372036854775807, one above the
  // minimum, must stay exact.
  for (const Case& c :
       {Case{"12345", 2, 12}, Case{"-98", 2, -9}, Case{"-98", 1, 0}, Case{"7", 0, 0},
        Case{"77\0"
             "5",
             UINT64_MAX, 77},
        Case{"5:3:abcdefghi", 13, 5}, Case{"92233720368547758070", 20, INT64_MAX},
        Case{"-92233720368547758080", 21, INT64_MIN},
        Case{"-9223372036854775807", 20, -INT64_MAX}}) {
    SCOPED_TRACE(c.text);
    BencodedDict value;
    ASSERT_TRUE(value.FromToken(BencToken::Integer, c.text, c.length));
    EXPECT_EQ(value.kind(), BencKind::Int64);
    EXPECT_EQ(value.payload(), c.expected);
  }

  // And the decoder never converts past its input: the digits run up to an
  // inaccessible page.
  GuardedBytes bytes("li9876543210");
  ASSERT_TRUE(bytes.ok());
  BencParser parser(bytes.begin(), bytes.end());
  // Parse would clear the value on this unfinished input, so the list is driven by hand. The
  // ListStart token is consumed first, since ParseListItems begins with the items; it then fails
  // at the end of the input, but the converted number can still be read from the list.
  BencodedDict list;
  list.MakeList();
  BencodedDict* descend = nullptr;
  const char* start = nullptr;
  uint64_t length = 0;
  ASSERT_EQ(parser.NextToken(&start, &length), BencToken::ListStart);
  EXPECT_FALSE(list.ParseListItems(&parser, &descend));
  ASSERT_EQ(list.GetList()->size(), 1u);
  EXPECT_EQ(list.GetList()->at(0).payload(), 9876543210);
}

TEST(BencodeDecoder, FromTokenByKind) {
  BencodedDict value;
  // A length of UINT64_MAX means that the text runs to its NUL, which gives ab. With the length 5
  // the NUL is data and stays in the string.
  ASSERT_TRUE(value.FromToken(BencToken::String, "ab\0cd", UINT64_MAX));
  EXPECT_EQ(*value.GetString(), "ab");
  ASSERT_TRUE(value.FromToken(BencToken::String, "ab\0cd", 5));
  EXPECT_EQ(*value.GetString(), std::string("ab\0cd", 5));
  // A token that starts no value is refused and the value keeps its former kind, unlike a failed
  // Parse, which resets it to None.
  for (BencToken other : {BencToken::Error, BencToken::End, BencToken::EndOfInput}) {
    EXPECT_FALSE(value.FromToken(other, nullptr, 0));
    EXPECT_EQ(value.kind(), BencKind::String);
  }
  ASSERT_TRUE(value.FromToken(BencToken::DictStart, nullptr, 0));
  EXPECT_EQ(EncodeToString(value), "de");
  ASSERT_TRUE(value.FromToken(BencToken::ListStart, nullptr, 0));
  EXPECT_EQ(EncodeToString(value), "le");
}

TEST(BencodeDecoder, NestingNeedsNoStack) {
  // The decoder never recursed; destruction, copy and encoding of what it
  // builds do not either.
  struct Case {
    const char* name;
    std::string input;
    bool ok;
  };
  const size_t kMiB = 1 << 20;
  const std::string open(kMiB, 'l');
  std::string dicts;
  // Each d1:k opens a dictionary whose value is the next one. The innermost is de, and 262144
  // further 'e' bytes close the levels around it.
  for (int i = 0; i < 1 << 18; ++i) dicts += "d1:k";
  dicts += "de" + std::string(1 << 18, 'e');
  for (const Case& c :
       {Case{"thousand lists", std::string(1000, 'l') + std::string(1000, 'e'), true},
        Case{"MiB of open lists", open, false},
        Case{"MiB of closed lists", open + std::string(kMiB, 'e'), true},
        Case{"unclosed by one", open + std::string(kMiB - 1, 'e'), false},
        Case{"nested dictionaries", dicts, true}}) {
    SCOPED_TRACE(c.name);
    auto value = std::make_unique<BencodedDict>();
    ASSERT_EQ(DecodeGuarded(c.input, value.get()), c.ok);
    if (!c.ok) {
      EXPECT_EQ(value->kind(), BencKind::None);
      continue;
    }
    auto copy = std::make_unique<BencodedDict>(*value);
    // The original goes away before the copy is encoded, so a copy that still pointed into it
    // would show up here.
    value.reset();
    // The inputs are canonical already, so the encoding must equal them. EXPECT_TRUE keeps a
    // failure from printing both texts, which can be 2 MiB long.
    EXPECT_TRUE(EncodeToString(*copy) == c.input);
  }
}

struct EncodeCase {
  const char* name;
  // A lambda without captures converts to this pointer, so the table holds only the function and
  // the value is built while the test runs.
  BencodedDict (*make)();
  std::string text;
};

class BencodeEncode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(BencodeEncode, WritesCanonicalText) {
  const EncodeCase& c = GetParam();
  // Encoding appends to what the buffer holds.
  GrowBuffer out;
  // The '>' written first must still stand in front of the encoded text, which shows that Encode
  // does not start the buffer afresh.
  out.Append(">", 1, 1);
  BencodedDict::Encode(&out, c.make());
  // Built from the size, not up to a NUL, so that binary strings are compared whole.
  EXPECT_EQ(std::string(static_cast<const char*>(out.data), static_cast<size_t>(out.size)),
            ">" + c.text);
  // The test has to release the buffer's memory itself, after the text has been copied out.
  std::free(out.data);
}

BencodedDict Int32(int32_t number) {
  BencodedDict value;
  value.SetInt32(number);
  return value;
}
BencodedDict Int64(int64_t number) {
  BencodedDict value;
  value.SetInt64(number);
  return value;
}
BencodedDict Str(const std::string& bytes) {
  BencodedDict value;
  // Passing the size keeps NUL bytes inside the string.
  value.SetString(bytes.data(), bytes.size());
  return value;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, BencodeEncode,
    ::testing::Values(
        EncodeCase{"Int32", [] { return Int32(-7); }, "i-7e"},
        EncodeCase{"Int32Min", [] { return Int32(INT32_MIN); }, "i-2147483648e"},
        EncodeCase{"Int64Zero", [] { return Int64(0); }, "i0e"},
        EncodeCase{"Int64Min", [] { return Int64(INT64_MIN); }, "i-9223372036854775808e"},
        EncodeCase{"Int64Max", [] { return Int64(INT64_MAX); }, "i9223372036854775807e"},
        EncodeCase{"EmptyString", [] { return Str(""); }, "0:"},
        EncodeCase{"BinaryString", [] { return Str(std::string("a\0\xFF", 3)); }, std::string("3:a\0\xFF", 5)},
        EncodeCase{"None", [] { return BencodedDict(); }, ""},
        EncodeCase{"NoneEntryIsKeyAlone",
                   [] {
                     BencodedDict dict;
                     dict.MakeDictionary();
                     BencodedDict none;
                     // A None value encodes to nothing, so the key a is followed directly by the
                     // next key. Such text does not survive a round trip: the decoder would take
                     // 1:b as the value of a and then fail on the integer i2e where a key is due.
                     dict.Insert("a", none);
                     dict.InsertInt("b", 2);
                     return dict;
                   },
                   "d1:a1:bi2ee"},
        EncodeCase{"Command",
                   [] {
                     BencodedDict dict;
                     dict.MakeDictionary();
                     dict.InsertInt("action", 5);
                     // String lengths count bytes, not characters: the u-umlaut takes two in
                     // UTF-8, which makes 22. The keys go in as action, path, last and come out
                     // sorted.
                     BencodedDict path = Str("\\\\server\\share\\f\xC3\xBC.txt");
                     dict.Insert("path", path);
                     dict.InsertInt("last", 1);
                     return dict;
                   },
                   "d6:actioni5e4:lasti1e4:path22:\\\\server\\share\\f\xC3\xBC.txte"},
        EncodeCase{"ListOfMixed",
                   [] {
                     BencodedDict list;
                     list.MakeList();
                     // The None item is stored in the list but writes no text, so five items
                     // encode as four.
                     BencodedDict items[] = {Int32(1), Str("x"), BencodedDict(), Int64(-1)};
                     for (BencodedDict& item : items) list.AppendItem(item);
                     BencodedDict inner;
                     inner.MakeList();
                     list.AppendItem(inner);
                     return list;
                   },
                   "li1e1:xi-1elee"}),
    [](const ::testing::TestParamInfo<EncodeCase>& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
