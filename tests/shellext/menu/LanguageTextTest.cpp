/*
 * Checks the two steps that turn the text of a language file into strings: cutting it into lines,
 * then unescaping a line. Both work in the caller's buffer through plain pointers, so the tests
 * hand them writable copies and read the results back from there.
 */
#include "shellext/menu/LanguageText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::wstring> Lines(std::wstring text) {
  std::vector<std::wstring> lines;
  wchar_t* next = nullptr;
  for (wchar_t* line = FirstLanguageLine(&text[0]); line; line = next) {
    // Split before the line is stored: splitting ends the line in the buffer. Stored earlier, the
    // first line of "a\nb" would run on to the end of the text.
    next = SplitLanguageLine(line);
    lines.push_back(line);
  }
  return lines;
}

TEST(LanguageLinesTest, Cases) {
  using Lines_ = std::vector<std::wstring>;
  const struct {
    const char* what;
    const wchar_t* text;
    Lines_ lines;
  } cases[] = {
      {"LF", L"a\nb\n", {L"a", L"b"}},
      {"CR LF", L"a\r\nb\r\n", {L"a", L"b"}},
      {"CR alone", L"a\rb", {L"a", L"b"}},
      {"no line end at the end", L"a\nb", {L"a", L"b"}},
      {"empty lines vanish", L"a\n\n\r\n\nb\n\n", {L"a", L"b"}},
      {"a leading line break is an empty first line", L"\r\n\nabc\n", {L"", L"abc"}},
      {"only a line break", L"\n\r\n", {L""}},
      {"empty text", L"", {}},
      {"blanks are text", L" \n\t\n", {L" ", L"\t"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Lines(c.text), c.lines) << c.what;
}

TEST(UnescapeLanguageLineTest, Cases) {
  const struct {
    const char* what;
    std::wstring line;
    std::wstring expected;
  } cases[] = {
      {"line feed", L"a\\nb", L"a\nb"},
      {"carriage return", L"\\r\\n", L"\r\n"},
      {"two backslashes give one", L"C:\\\\Users", L"C:\\Users"},
      {"an escaped backslash before n", L"\\\\n", L"\\n"},
      {"any other character stands for itself", L"\\x\\*\\|", L"x*|"},
      {"a backslash at the end is dropped", L"abc\\", L"abc"},
      {"|| is a NUL", L"a||b||", std::wstring(L"a\0b\0", 4)},
      {"a single bar is copied", L"a|b", L"a|b"},
      {"three bars", L"|||", std::wstring(L"\0|", 2)},
      {"an escaped bar before a bar", L"\\||", L"||"},
      {"plain text", L"Cancel receiving", L"Cancel receiving"},
      {"empty", L"", L""},
  };
  for (const auto& c : cases) {
    std::wstring line = c.line;
    line.push_back(L'\0');
    wchar_t* end = UnescapeLanguageLine(&line[0]);
    ASSERT_EQ(*end, L'\0') << c.what;
    // The length comes from the returned end, as a result may hold NULs: "a||b||" shrinks from six
    // characters to four, the last of them a NUL.
    EXPECT_EQ(std::wstring(&line[0], end), c.expected) << c.what;
  }
}

}  // namespace
