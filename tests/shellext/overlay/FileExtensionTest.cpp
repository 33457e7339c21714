#include "shellext/overlay/FileExtension.h"

#include <gtest/gtest.h>

#include <cwchar>

namespace {

TEST(FileExtensionTest, TheTextAfterTheLastDotOfTheLastComponent) {
  const struct {
    const wchar_t* path;
    int offset;  // of the extension in path; -1 for none
  } cases[] = {
      {L"C:\\A\\f.txt", 7},
      {L"C:\\A\\archive.tar.gz", 17},
      {L".tvls", 1},
      {L"C:\\A\\.sync", 6},
      // A name ending in '.' has an empty extension.
      {L"C:\\A\\f.", 7},
      // A dot in a folder's name is no extension of the file.
      {L"C:\\x.d\\f", -1},
      {L"C:/x.d/f", -1},
      {L"x.d/f", -1},
      {L"C:\\A\\f", -1},
      {L"f", -1},
      {L"", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const wchar_t* extension = GetFileExtension(c.path);
    if (c.offset < 0) {
      EXPECT_EQ(extension, nullptr);
    } else {
      EXPECT_EQ(extension, c.path + c.offset);
    }
  }
  EXPECT_EQ(GetFileExtension(nullptr), nullptr);
}

}  // namespace
