// Tables of formatter cases: each case runs one format through the narrow
// and the wide engine and expects the same text from both (the wide one as
// each byte widened to one UTF-16 unit).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

inline std::wstring Widen(const std::string& text) {
  std::wstring wide;
  for (unsigned char ch : text) wide.push_back(static_cast<wchar_t>(ch));
  return wide;
}

struct FormatCase {
  int line;
  std::string expected;
  std::function<std::string()> narrow;
  std::function<std::wstring()> wide;
};

inline void RunCases(const std::vector<FormatCase>& cases) {
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "case at line " << c.line);
    EXPECT_EQ(c.narrow(), c.expected);
    EXPECT_EQ(c.wide(), Widen(c.expected));
  }
}
