#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sync/fs/util/PathVector.h"
#include "sync/fs/util/TokenVector.h"

namespace {

using Tokens = std::vector<std::wstring>;

struct PathCase {
  const wchar_t* text;
  wchar_t givenSeparator;
  Tokens tokens;
  wchar_t separator;
  bool isUnc;
  const wchar_t* root;
  const wchar_t* joined;  // ToString(separator, 0)
};

std::ostream& operator<<(std::ostream& out, const PathCase& c) {
  std::string text;
  for (const wchar_t* p = c.text; *p; ++p) text += static_cast<char>(*p);
  return out << "\"" << text << "\" sep " << static_cast<int>(c.givenSeparator);
}

// Each backslash in the comments is one character of the text.
// clang-format off
const PathCase kPathCases[] = {
    // Plain paths.
    {L"C:\\Users\\ann\\report.txt", 0, {L"C:", L"Users", L"ann", L"report.txt"}, L'\\', false,
     L"C:", L"C:\\Users\\ann\\report.txt"},
    {L"C:", 0, {L"C:"}, L'\\', false, L"C:", L"C:"},
    {L"C:\\dir\\", 0, {L"C:", L"dir"}, L'\\', false, L"C:", L"C:\\dir"},
    {L"dir/sub/file", 0, {L"dir", L"sub", L"file"}, L'/', false, L"", L"dir/sub/file"},
    // A slash anywhere makes the slash the only separator.
    {L"C:\\a/b", 0, {L"C:\\a", L"b"}, L'/', false, L"", L"C:\\a/b"},
    // A given separator is kept, whatever the text holds.
    {L"dir/sub\\f", L'\\', {L"dir/sub", L"f"}, L'\\', false, L"", L"dir/sub\\f"},
    // a\\b\\ : doubled and trailing separators give no empty tokens.
    {L"a\\\\b\\\\", 0, {L"a", L"b"}, L'\\', false, L"", L"a\\b"},
    {L"///", 0, {}, L'/', false, L"", L""},
    // Any two-character first token counts as a root.
    {L"ab\\c", 0, {L"ab", L"c"}, L'\\', false, L"ab", L"ab\\c"},
    // Two backslashes alone are a plain path with nothing in it.
    {L"\\\\", 0, {}, L'\\', false, L"", L""},

    // Long drive paths.
    {L"\\\\?\\C:\\dir\\file.txt", 0, {L"\\\\?\\C:", L"dir", L"file.txt"}, L'\\', false, L"C:",
     L"\\\\?\\C:\\dir\\file.txt"},
    {L"\\\\?\\C:", 0, {L"\\\\?\\C:"}, L'\\', false, L"C:", L"\\\\?\\C:"},
    {L"\\\\?\\C:\\", 0, {L"\\\\?\\C:"}, L'\\', false, L"C:", L"\\\\?\\C:"},
    // The character after the drive prefix is skipped unseen.
    {L"\\\\?\\C:xyz", 0, {L"\\\\?\\C:", L"yz"}, L'\\', false, L"C:", L"\\\\?\\C:\\yz"},

    // Long UNC paths.
    {L"\\\\?\\UNC\\server\\share\\dir", 0, {L"\\\\?\\UNC", L"server", L"share", L"dir"}, L'\\',
     true, L"\\\\server\\share", L"\\\\?\\UNC\\server\\share\\dir"},
    {L"\\\\?\\UNC\\server", 0, {L"\\\\?\\UNC", L"server"}, L'\\', true, L"",
     L"\\\\?\\UNC\\server"},
    // \\?\UNC\x has nine characters: too short for the UNC form.
    {L"\\\\?\\UNC\\x", 0, {}, L'\\', false, L"", L""},
    // \\?\ followed by neither a drive nor UNC: no tokens.
    {L"\\\\?\\Volume{d1e2}\\dir", 0, {}, L'\\', false, L"", L""},
    {L"\\\\?\\GLOBALROOT", 0, {}, L'\\', false, L"", L""},

    // UNC paths.
    {L"\\\\server\\share\\dir\\f.txt", 0, {L"\\", L"server", L"share", L"dir", L"f.txt"}, L'\\',
     true, L"\\\\server\\share", L"\\\\server\\share\\dir\\f.txt"},
    {L"\\\\server", 0, {L"\\", L"server"}, L'\\', true, L"", L"\\\\server"},
    // Joined at slashes it reads \/server/share, which Win32 still takes
    // as the same UNC path.
    {L"\\\\server/share", 0, {L"\\", L"server", L"share"}, L'/', true, L"\\\\server\\share",
     L"\\/server/share"},
    // Three backslashes: UNC form with nothing after the prefix.
    {L"\\\\\\", 0, {L"\\"}, L'\\', true, L"", L"\\"},
    // Four or five characters beginning with \\?\ are too short for the long
    // forms and are read as UNC.
    {L"\\\\?\\", 0, {L"\\", L"?"}, L'\\', true, L"", L"\\\\?"},
    {L"\\\\?\\x", 0, {L"\\", L"?", L"x"}, L'\\', true, L"\\\\?\\x", L"\\\\?\\x"},

    // Cloud paths: always the slash.
    {L"cloud://a/b/c/dir/f.txt", 0, {L"cloud://a/b/c", L"dir", L"f.txt"}, L'/', false, L"",
     L"cloud://a/b/c/dir/f.txt"},
    {L"cloud:/a/b/c/d", L'\\', {L"cloud://a/b/c", L"d"}, L'/', false, L"", L"cloud://a/b/c/d"},
    {L"cloud://a/b/c", 0, {L"cloud://a/b/c"}, L'/', false, L"", L"cloud://a/b/c"},
    {L"cloud:/a/b", 0, {L"cloud://"}, L'/', false, L"", L"cloud://"},
    {L"cloud:x/a/b/c", 0, {L"cloud://"}, L'/', false, L"", L"cloud://"},
    {L"cloud:\\a\\b\\c\\d", 0, {L"cloud://"}, L'/', false, L"", L"cloud://"},
    {L"Cloud:/a/b/c", 0, {L"Cloud:", L"a", L"b", L"c"}, L'/', false, L"", L"Cloud:/a/b/c"},

    // Empty text: no tokens, the separator stays as given.
    {L"", 0, {}, 0, false, L"", L""},
    {L"", L'\\', {}, L'\\', false, L"", L""},
};
// clang-format on

class PathFormTest : public testing::TestWithParam<PathCase> {};

TEST_P(PathFormTest, SplitsAndAnswers) {
  const PathCase& c = GetParam();
  PathVector path(c.text, c.givenSeparator);
  EXPECT_EQ(static_cast<const Tokens&>(path), c.tokens);
  EXPECT_EQ(path.separator, c.separator);
  EXPECT_EQ(path.IsUnc(), c.isUnc);
  EXPECT_EQ(path.GetRoot(), c.root);
  EXPECT_EQ(path.ToString(path.separator, 0), c.joined);
}

INSTANTIATE_TEST_SUITE_P(AllForms, PathFormTest, testing::ValuesIn(kPathCases));

TEST(PathVectorTest, ToStringJoinsLeadingTokens) {
  PathVector path(L"C:\\Users\\ann\\report.txt");
  EXPECT_EQ(path.ToString(L'\\', 1), L"C:");
  EXPECT_EQ(path.ToString(L'\\', 2), L"C:\\Users");
  EXPECT_EQ(path.ToString(L'\\', 4), L"C:\\Users\\ann\\report.txt");
  EXPECT_EQ(path.ToString(L'\\', 99), L"C:\\Users\\ann\\report.txt");
  EXPECT_EQ(path.ToString(L'/', 0), L"C:/Users/ann/report.txt");

  // The sync-root search rebuilds each parent of a UNC path this way.
  PathVector unc(L"\\\\server\\share\\dir", L'\\');
  EXPECT_EQ(unc.ToString(L'\\', 1), L"\\");
  EXPECT_EQ(unc.ToString(L'\\', 2), L"\\\\server");
  EXPECT_EQ(unc.ToString(L'\\', 3), L"\\\\server\\share");

  PathVector longUnc(L"\\\\?\\UNC\\server\\share", L'\\');
  EXPECT_EQ(longUnc.ToString(L'\\', 2), L"\\\\?\\UNC\\server");
}

TEST(PathVectorTest, LongPathsLongerThanReserve) {
  std::wstring text = L"C:";
  for (int i = 0; i < 100; ++i) text += L"\\component";
  PathVector path(text);
  ASSERT_EQ(path.size(), 101u);
  EXPECT_EQ(path.ToString(path.separator), text);
}

TEST(PathVectorTest, EqualityComparesSeparatorAndExactTokens) {
  PathVector a(L"C:\\dir\\file");
  EXPECT_TRUE(a == PathVector(L"C:\\dir\\file"));
  EXPECT_TRUE(a == PathVector(L"C:\\\\dir\\file\\"));
  EXPECT_TRUE(a.Equals(PathVector(L"C:\\dir\\file")));

  // Same tokens, other separator.
  PathVector slashed(L"C:/dir/file");
  EXPECT_EQ(static_cast<const Tokens&>(slashed), static_cast<const Tokens&>(a));
  EXPECT_FALSE(a == slashed);
  EXPECT_FALSE(a.Equals(slashed));

  EXPECT_FALSE(a == PathVector(L"C:\\DIR\\file"));
  EXPECT_FALSE(a == PathVector(L"C:\\dir"));
  EXPECT_FALSE(a == PathVector(L"C:\\dir\\file\\x"));
  EXPECT_TRUE(a != PathVector(L"C:\\dir\\fil"));

  EXPECT_TRUE(PathVector(L"") == PathVector(L""));
  EXPECT_FALSE(PathVector(L"") == PathVector(L"", L'\\'));
}

TEST(PathVectorTest, QueryAIsAlwaysFalse) {
  EXPECT_FALSE(PathVector(L"C:\\x").QueryA());
  EXPECT_FALSE(PathVector(L"").QueryA());
}

TEST(PathVectorTest, AssignThroughBaseParsesPathForms) {
  PathVector path(L"C:\\old\\path");
  TokenVector& base = path;
  base.Assign(L"\\\\server\\share");
  EXPECT_EQ(static_cast<const Tokens&>(path), (Tokens{L"\\", L"server", L"share"}));
  EXPECT_EQ(path.GetRoot(), L"\\\\server\\share");
  // Nothing chooses again: the separator stays the one chosen first.
  base.Assign(L"a/b");
  EXPECT_EQ(static_cast<const Tokens&>(path), (Tokens{L"a/b"}));
  EXPECT_EQ(path.separator, L'\\');
}

TEST(PathVectorTest, CopiesAreIndependentValues) {
  PathVector original(L"\\\\?\\C:\\dir");
  PathVector copy = original;
  EXPECT_TRUE(copy == original);
  copy.push_back(L"more");
  EXPECT_EQ(original.size(), 2u);
  EXPECT_FALSE(copy == original);
}

TEST(TokenVectorTest, SplitAppendsNonEmptyTokens) {
  TokenVector tokens(L'\\');
  tokens.Split(L"\\a\\\\b\\");
  EXPECT_EQ(static_cast<const Tokens&>(tokens), (Tokens{L"a", L"b"}));
  tokens.Split(L"c");
  EXPECT_EQ(static_cast<const Tokens&>(tokens), (Tokens{L"a", L"b", L"c"}));
  tokens.Split(L"");
  tokens.Split(L"\\\\\\");
  EXPECT_EQ(tokens.size(), 3u);
}

TEST(TokenVectorTest, SplitStopsAtFirstNul) {
  TokenVector tokens(L'/');
  tokens.Split(std::wstring(L"a/b\0c/d", 7));
  EXPECT_EQ(static_cast<const Tokens&>(tokens), (Tokens{L"a", L"b"}));
}

TEST(TokenVectorTest, AssignReplacesTokens) {
  TokenVector tokens(L'/');
  tokens.Split(L"x/y");
  tokens.Assign(L"a//b");
  EXPECT_EQ(static_cast<const Tokens&>(tokens), (Tokens{L"a", L"b"}));
  tokens.Assign(L"");
  EXPECT_TRUE(tokens.empty());
}

TEST(PathFunctionsTest, FileNamePart) {
  struct {
    const wchar_t* text;
    size_t offset;  // where the result points
  } cases[] = {
      {L"C:\\dir\\file.txt", 7},
      {L"C:\\dir\\", 7},
      {L"file", 0},
      {L"", 0},
      {L"a/b", 2},
      {L"a\\b/c", 4},
      {L"/", 1},
      {L"C:", 0},
  };
  for (const auto& c : cases) {
    const wchar_t* result = FileNamePart(c.text);
    EXPECT_EQ(result, c.text + c.offset) << "offset " << c.offset;
  }
  wchar_t buffer[] = L"C:\\dir\\name";
  wchar_t* mutableResult = FileNamePart(buffer);
  EXPECT_EQ(mutableResult, buffer + 7);
}

TEST(PathFunctionsTest, IsCloudPath) {
  EXPECT_TRUE(IsCloudPath(L"cloud:"));
  EXPECT_TRUE(IsCloudPath(L"cloud://a/b/c"));
  EXPECT_TRUE(IsCloudPath(L"cloud:x"));
  EXPECT_FALSE(IsCloudPath(L"Cloud://a/b/c"));
  EXPECT_FALSE(IsCloudPath(L"cloud"));
  EXPECT_FALSE(IsCloudPath(L""));
  EXPECT_FALSE(IsCloudPath(L"C:\\cloud:"));
}

TEST(PathFunctionsTest, ParseCloudPath) {
  CloudPathParts parts = ParseCloudPath(L"cloud://a/b/c/d/e");
  EXPECT_EQ(parts.part1, L"a");
  EXPECT_EQ(parts.part2, L"b");
  EXPECT_EQ(parts.part3, L"c");
  EXPECT_EQ(parts.rest, (Tokens{L"d", L"e"}));

  CloudPathParts single = ParseCloudPath(L"cloud:/a/b/c");
  EXPECT_EQ(single.part1, L"a");
  EXPECT_EQ(single.part3, L"c");
  EXPECT_TRUE(single.rest.empty());

  for (const wchar_t* bad :
       {L"cloud://a/b", L"cloudx/a/b/c", L"cloud:x/a/b/c", L"x/cloud:/a/b/c", L""}) {
    CloudPathParts none = ParseCloudPath(bad);
    EXPECT_TRUE(none.part1.empty() && none.part2.empty() && none.part3.empty() &&
                none.rest.empty());
  }
}

TEST(PathFunctionsTest, CloudRootAndJoin) {
  EXPECT_EQ(CloudRootText(L"a", L"b", L"c"), L"cloud://a/b/c");
  EXPECT_EQ(CloudRootText(L"", L"", L""), L"cloud://");
  EXPECT_EQ(CloudRootText(L"", L"b", L"c"), L"cloud://b/c");

  EXPECT_EQ(JoinTokens({}), L"");
  EXPECT_EQ(JoinTokens({L"a"}), L"a");
  EXPECT_EQ(JoinTokens({L"a", L"", L"b"}), L"a/b");
  // The last element by position decides, so an empty last one leaves a slash.
  EXPECT_EQ(JoinTokens({L"a", L"b", L""}), L"a/b/");
}

TEST(PathFunctionsTest, UncServerText) {
  EXPECT_EQ(UncServerText(L"server"), L"\\\\server");
  EXPECT_EQ(UncServerText(L""), L"\\\\");
}

}  // namespace
