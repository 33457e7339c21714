/*
 * Exercises BencodedDict as a value: lookup, key order, insertion, text conversion, copying,
 * moving and very deep nesting. Small builders make values of the different kinds, and many checks
 * compare the encoded text, which covers a whole tree in one string. Insert, AppendItem and
 * MoveAssign take their argument by reference and leave it None, so values are built in named
 * variables first. Copies, in contrast, leave the source as it was and must outlive it.
 */
#include "sync/util/BencodedDict.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/BencodeText.h"

namespace {

BencodedDict Str(const std::string& bytes) {
  BencodedDict value;
  value.SetString(bytes.data(), bytes.size());
  return value;
}

BencodedDict Int64(int64_t number) {
  BencodedDict value;
  value.SetInt64(number);
  return value;
}

BencodedDict Int32(int32_t number) {
  BencodedDict value;
  value.SetInt32(number);
  return value;
}

BencodedDict EmptyList() {
  BencodedDict value;
  value.MakeList();
  return value;
}

// {"list": ["a", "bc", {"k": 1}], "n": 5, "name": "x"}
BencodedDict Sample() {
  // Children are finished before they go into their parent, because inserting moves the content
  // out and leaves the local variable None.
  BencodedDict inner;
  inner.MakeDictionary();
  inner.InsertInt("k", 1);
  BencodedDict list = EmptyList();
  BencodedDict a = Str("a"), bc = Str("bc");
  list.AppendItem(a);
  list.AppendItem(bc);
  list.AppendItem(inner);
  BencodedDict dict;
  dict.MakeDictionary();
  dict.Insert("list", list);
  BencodedDict n = Int64(5), name = Str("x");
  dict.Insert("n", n);
  dict.Insert("name", name);
  return dict;
}
// The encoding of Sample(), with the keys in sorted order. The copy and move tests use it to show
// that a tree is whole.
const char kSampleText[] = "d4:listl1:a2:bcd1:ki1eee1:ni5e4:name1:xe";

// Returns the keys in the order in which the dictionary stores them. The argument must be a
// dictionary, since the result of GetDict is dereferenced unchecked.
std::vector<std::string> Keys(const BencodedDict& dict) {
  std::vector<std::string> keys;
  for (const auto& entry : *dict.GetDict()) keys.push_back(entry.first);
  return keys;
}

TEST(BencodedDictLookup, ValuesOtherThanDictionariesHoldNoKeys) {
  std::vector<BencodedDict> values;
  // Adds a None value, so that the kind without any payload is covered too.
  values.emplace_back();
  values.push_back(Int64(7));
  values.push_back(Int32(-3));
  values.push_back(Str("qms_status"));
  values.push_back(EmptyList());
  for (BencodedDict& value : values) {
    SCOPED_TRACE(static_cast<int>(value.kind()));
    // Taken before the lookups and refused inserts, to show at the end that none of them changed
    // the value.
    const std::string before = EncodeToString(value);
    EXPECT_EQ(value.Find("qms_status"), nullptr);
    EXPECT_EQ(value.Find(nullptr), nullptr);
    EXPECT_EQ(value.FindKey(""), nullptr);
    EXPECT_EQ(value.GetInt("qms_status"), 0);
    EXPECT_EQ(value.GetStatus(), 0);
    // Insert refuses instead of treating the payload as a map; the offered
    // value is taken all the same.
    BencodedDict offered = Str("lost");
    EXPECT_EQ(value.Insert("a", offered), nullptr);
    EXPECT_EQ(offered.kind(), BencKind::None);
    EXPECT_EQ(value.InsertInt("a", 1), nullptr);
    EXPECT_EQ(EncodeToString(value), before);
  }
}

TEST(BencodedDictLookup, IntegersOfBothKindsReadAlike) {
  BencodedDict dict;
  dict.MakeDictionary();
  // 2^32 + 5 does not fit in 32 bits: GetInt returns the low half, 5, while payload() still gives
  // the whole number.
  BencodedDict big = Int64((int64_t{1} << 32) + 5);
  dict.Insert("big", big);
  BencodedDict* minusOne = dict.InsertInt("m", -1);
  ASSERT_NE(minusOne, nullptr);
  EXPECT_EQ(minusOne->kind(), BencKind::Int32);
  EXPECT_EQ(minusOne->payload(), -1);
  EXPECT_EQ(dict.GetInt("m"), -1);
  EXPECT_EQ(dict.GetInt("big"), 5);
  EXPECT_EQ(dict.Find("big")->payload(), (int64_t{1} << 32) + 5);

  struct Case {
    BencodedDict status;
    int64_t expected;
  };
  std::vector<Case> cases;
  // GetStatus reads qms_status at full 64-bit width, so 2^40 + 3 comes back whole. A string is not
  // converted, even when it holds digits, and reads as 0.
  cases.push_back(Case{Int64((int64_t{1} << 40) + 3), (int64_t{1} << 40) + 3});
  cases.push_back(Case{Int32(-2), -2});
  cases.push_back(Case{Str("42"), 0});
  cases.push_back(Case{EmptyList(), 0});
  for (Case& c : cases) {
    BencodedDict record;
    record.MakeDictionary();
    record.Insert("qms_status", c.status);
    EXPECT_EQ(record.GetStatus(), c.expected);
  }
}

TEST(BencodedDictLookup, MissingKeysAndOtherKindsReadAsZero) {
  BencodedDict dict = Sample();
  // A value of another kind reads as 0 just like a missing key or a stored zero; a caller that
  // must tell them apart has to use Find.
  EXPECT_EQ(dict.GetInt("name"), 0);
  EXPECT_EQ(dict.GetInt("list"), 0);
  EXPECT_EQ(dict.GetInt("absent"), 0);
  EXPECT_EQ(dict.Find("absent"), nullptr);
  EXPECT_EQ(dict.GetInt("n"), 5);
  EXPECT_EQ(dict.GetStatus(), 0);
}

TEST(BencodedDictKeys, KeptInCStringOrder) {
  BencodedDict dict;
  dict.MakeDictionary();
  dict.InsertInt("b", 1);
  dict.InsertInt("abc", 2);
  dict.InsertInt("ab", 3);
  // Bytes compare unsigned: a UTF-8 lead byte sorts after every ASCII letter.
  dict.InsertInt("\xC3\xBC", 4);
  dict.InsertInt("z", 5);
  EXPECT_EQ(Keys(dict), (std::vector<std::string>{"ab", "abc", "b", "z", "\xC3\xBC"}));
  EXPECT_EQ(EncodeToString(dict), "d2:abi3e3:abci2e1:bi1e1:zi5e2:\xC3\xBCi4ee");

  // Keys that agree up to a NUL are one key.
  dict.InsertInt("a", 6);
  // Five bytes with a NUL after the first: only the part before the NUL counts, so this finds the
  // entry a.
  const BencodedDict* found = dict.FindKey(std::string("a\0xyz", 5));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->payload(), 6);
  EXPECT_EQ(dict.FindKey(std::string("ab\0", 3)), dict.Find("ab"));
}

TEST(BencodedDictKeys, NullKeyIsTheEmptyKey) {
  BencodedDict dict;
  dict.MakeDictionary();
  BencodedDict* stored = dict.InsertInt(nullptr, 9);
  EXPECT_EQ(dict.Find(""), stored);
  EXPECT_EQ(dict.Find(nullptr), stored);
  EXPECT_EQ(EncodeToString(dict), "d0:i9ee");
}

TEST(BencodedDictInsert, ExistingEntryWinsAndOfferedValueIsTaken) {
  BencodedDict dict;
  dict.MakeDictionary();
  BencodedDict first = Int64(1);
  BencodedDict* stored = dict.Insert("k", first);
  EXPECT_EQ(first.kind(), BencKind::None);
  BencodedDict second = Str("two");
  // Insert returns the existing entry when the key is taken, so the pointer alone does not tell a
  // caller that the offered value was dropped.
  EXPECT_EQ(dict.Insert("k", second), stored);
  EXPECT_EQ(second.kind(), BencKind::None);
  EXPECT_EQ(stored->kind(), BencKind::Int64);
  EXPECT_EQ(stored->payload(), 1);
  EXPECT_EQ(EncodeToString(dict), "d1:ki1ee");
}

TEST(BencodedDictText, StringsConvertFromUtf8) {
  // The literals are split because a hex escape takes in every hex digit that follows, and the b
  // and e of ber would become part of it.
  EXPECT_EQ(Str("\xC3\xBC"
                "ber")
                .GetText(),
            std::wstring(L"\u00FC"
                         L"ber"));
  EXPECT_EQ(Str("").GetText(), L"");
  // Values that are not strings give empty text; numbers are not formatted.
  EXPECT_EQ(Int32(5).GetText(), L"");
  EXPECT_EQ(Sample().GetText(), L"");
  EXPECT_EQ(BencodedDict().GetText(), L"");
}

TEST(BencodedDictCopy, DeepCopySharesNothing) {
  for (bool sourceDiesFirst : {true, false}) {
    SCOPED_TRACE(sourceDiesFirst);
    auto source = std::make_unique<BencodedDict>(Sample());
    auto copy = std::make_unique<BencodedDict>(*source);
    EXPECT_EQ(EncodeToString(*copy), kSampleText);
    BencodedDict extra = Str("more");
    // Changes a list nested inside the copy, because a copy of the top level alone would share
    // that list and the source would change with it.
    copy->Find("list")->AppendItem(extra);
    EXPECT_EQ(EncodeToString(*source), kSampleText);
    if (sourceDiesFirst) {
      source.reset();
      EXPECT_EQ(EncodeToString(*copy), "d4:listl1:a2:bcd1:ki1ee4:moree1:ni5e4:name1:xe");
    } else {
      copy.reset();
      EXPECT_EQ(EncodeToString(*source), kSampleText);
    }
  }
}

// Copy-assignment frees what the target owned, whatever its kind, and only
// that.
TEST(BencodedDictCopy, AssignmentReplacesTargetsOfEveryKind) {
  // Cases 0 to 5 are None, Int32, Int64, string, a list that holds a dictionary, and a dictionary.
  // The loops below pair each with each, so targets of the same kind as the source are included.
  auto make = [](int which) {
    switch (which) {
      case 0:
        return BencodedDict();
      case 1:
        return Int32(-7);
      case 2:
        return Int64(int64_t{1} << 40);
      case 3:
        return Str("text");
      case 4: {
        BencodedDict list = EmptyList();
        BencodedDict item = Sample();
        list.AppendItem(item);
        return list;
      }
      default:
        return Sample();
    }
  };
  for (int from = 0; from < 6; ++from) {
    for (int to = 0; to < 6; ++to) {
      SCOPED_TRACE(::testing::Message() << from << " onto " << to);
      BencodedDict source = make(from);
      BencodedDict target = make(to);
      const std::string text = EncodeToString(source);
      target = source;
      EXPECT_EQ(target.kind(), source.kind());
      EXPECT_EQ(EncodeToString(target), text);
      BencodedDict constructed(source);
      EXPECT_EQ(constructed.kind(), source.kind());
      EXPECT_EQ(EncodeToString(constructed), text);
      // Emptying the source before the last two checks shows that neither the assigned nor the
      // constructed copy still uses its memory.
      source.Reset();
      EXPECT_EQ(EncodeToString(target), text);
      EXPECT_EQ(EncodeToString(constructed), text);
    }
  }
}

TEST(BencodedDictCopy, FromItselfOrFromInsideItself) {
  BencodedDict value = Sample();
  BencodedDict& alias = value;
  value = alias;
  EXPECT_EQ(EncodeToString(value), kSampleText);

  // The source is part of the target here, so its content has to be copied before the target's old
  // tree is freed. The next CopyFrom does the same with an item of the list that the value has
  // just become.
  value.CopyFrom(*value.Find("list"));
  EXPECT_EQ(EncodeToString(value), "l1:a2:bcd1:ki1eee");
  value.CopyFrom((*value.GetList())[0]);
  EXPECT_EQ(EncodeToString(value), "1:a");
}

TEST(BencodedDictMove, MovesPayloadAndLeavesSourceNone) {
  BencodedDict target = Str("old");
  BencodedDict source = Sample();
  target.MoveAssign(source);
  EXPECT_EQ(source.kind(), BencKind::None);
  EXPECT_EQ(source.payload(), 0);
  EXPECT_EQ(EncodeToString(target), kSampleText);

  // Moving a value onto itself empties it, whereas copying a value onto itself keeps the content.
  target.MoveAssign(target);
  EXPECT_EQ(target.kind(), BencKind::None);
  EXPECT_EQ(target.payload(), 0);

  // A value moved up out of its own content.
  BencodedDict parent = Sample();
  // The list has to be taken out before the parent's dictionary is freed, since that dictionary
  // owns it.
  parent.MoveAssign(*parent.Find("list"));
  EXPECT_EQ(EncodeToString(parent), "l1:a2:bcd1:ki1eee");
}

TEST(BencodedDictList, AppendMovesItemsIn) {
  BencodedDict list = EmptyList();
  BencodedDict item = Str("a");
  BencodedDict* stored = list.AppendItem(item);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(item.kind(), BencKind::None);
  // An item of the list itself, appended while the list grows.
  for (int i = 0; i < 40; ++i) list.AppendItem(list.GetList()->back());
  // Each pass moves the last item into a new one and leaves None behind. After 40 passes the list
  // has 41 items, of which only the last holds a, and the None items encode to nothing.
  EXPECT_EQ(list.GetList()->size(), 41u);
  EXPECT_EQ(list.GetList()->front().kind(), BencKind::None);
  EXPECT_EQ(EncodeToString(list), "l1:ae");

  BencodedDict notAList = Int64(1);
  BencodedDict offered = Str("b");
  EXPECT_EQ(notAList.AppendItem(offered), nullptr);
  EXPECT_EQ(EncodeToString(notAList), "i1e");
}

// A million levels, lists and dictionaries in turn: destruction, copy and
// encoding each walk them without recursion (a recursive walk would need
// far more than the thread's stack).
TEST(BencodedDictDepth, DeepValuesAreCopiedEncodedAndFreed) {
  // The size comes to 2 * 1000000 bytes of brackets plus 3 bytes of key for each of the 499999
  // dictionaries that have a child.
  const int kDepth = 1000000;
  auto root = std::make_unique<BencodedDict>(EmptyList());
  BencodedDict* innermost = root.get();
  size_t expectedSize = 2;  // l...e, d...e
  for (int depth = 1; depth < kDepth; ++depth) {
    BencodedDict child;
    if (depth % 2 == 1) {
      child.MakeDictionary();
    } else {
      child.MakeList();
      expectedSize += 3;  // the parent's 1:k
    }
    expectedSize += 2;
    // Both calls return the stored child, and the next level is put inside it. Building from the
    // outside in means that each move carries only an empty container.
    innermost = innermost->kind() == BencKind::List ? innermost->AppendItem(child)
                                                    : innermost->Insert("k", child);
    ASSERT_NE(innermost, nullptr);
  }
  const std::string text = EncodeToString(*root);
  EXPECT_EQ(text.size(), expectedSize);
  EXPECT_EQ(text.substr(0, 10), "ld1:kld1:k");

  auto copy = std::make_unique<BencodedDict>(*root);
  root.reset();
  EXPECT_EQ(EncodeToString(*copy), text);
  // Assignment onto an existing value is a path of its own beside the copy constructor, so it is
  // tried at full depth as well.
  BencodedDict assigned = Int32(1);
  assigned = *copy;
  copy.reset();
  EXPECT_EQ(EncodeToString(assigned), text);
  assigned.Reset();
  EXPECT_EQ(assigned.kind(), BencKind::None);
}

}  // namespace
