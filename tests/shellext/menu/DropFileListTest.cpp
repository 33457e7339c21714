// The CF_HDROP reader on blocks that end exactly where an inaccessible page
// begins: a read of even one unit past the block faults at once.
#include "shellext/menu/DropFileList.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/GuardedBytes.h"

namespace {

// A DROPFILES header with the given offset and form, followed by body.
std::string Block(DWORD offset, bool wide, const std::string& body) {
  DROPFILES header = {};
  header.pFiles = offset;
  header.fWide = wide ? TRUE : FALSE;
  std::string bytes(reinterpret_cast<const char*>(&header), sizeof(header));
  return bytes + body;
}

// Names as UTF-16LE bytes, each ended by a NUL.
std::string Wide(const std::vector<std::wstring>& names) {
  std::string bytes;
  for (const std::wstring& name : names) {
    for (wchar_t unit : name + L'\0') {
      bytes.push_back(static_cast<char>(unit & 0xFF));
      bytes.push_back(static_cast<char>(unit >> 8));
    }
  }
  return bytes;
}

std::string Narrow(const std::vector<std::string>& names) {
  std::string bytes;
  for (const std::string& name : names) bytes += name + '\0';
  return bytes;
}

constexpr DWORD kHeader = sizeof(DROPFILES);

// A header whose list offset points inside the header itself, its point's
// fields set to 'Z' and 'Y' (read as names they would be "Z" and "Y"),
// followed by a well-formed list.
std::string InsideItsHeader(DWORD offset) {
  DROPFILES header = {};
  header.pFiles = offset;
  header.pt.x = 'Z';
  header.pt.y = 'Y';
  header.fWide = TRUE;
  return std::string(reinterpret_cast<const char*>(&header), sizeof(header)) + Wide({L"C:\a", L""});
}

// Where a wide list must lie in memory for its case to mean anything: the
// reader copies a list at an odd address before reading it.
enum class ListAt { Anywhere, EvenAddress, OddAddress };

TEST(DropFileListTest, ReadsWellFormedListsAndRefusesTheRest) {
  const std::wstring longName = L"C:\\" + std::wstring(40000, L'x');
  const struct {
    const char* shape;
    std::string bytes;
    bool ok;
    std::vector<std::wstring> paths;
    ListAt listAt = ListAt::Anywhere;
  } cases[] = {
      {"two wide names",
       Block(kHeader, true, Wide({L"C:\\a.txt", L"D:\\b", L""})),
       true,
       {L"C:\\a.txt", L"D:\\b"},
       ListAt::EvenAddress},
      {"empty list, one NUL", Block(kHeader, true, Wide({L""})), true, {}},
      {"empty list, two NULs", Block(kHeader, true, Wide({L"", L""})), true, {}},
      {"8-bit names",
       Block(kHeader, false, Narrow({"C:\\a.txt", "C:\\dir", ""})),
       true,
       {L"C:\\a.txt", L"C:\\dir"}},
      {"8-bit empty list", Block(kHeader, false, Narrow({""})), true, {}},
      {"a name past MAX_PATH and past 32,767 units",
       Block(kHeader, true, Wide({longName, L""})),
       true,
       {longName}},
      {"list further on, after a gap",
       Block(kHeader + 8, true, "12345678" + Wide({L"C:\\g", L""})),
       true,
       {L"C:\\g"}},
      // The block ends at a page boundary, so its length decides where it
      // starts: the trailing byte puts the list itself at an odd address.
      {"list at an odd address",
       Block(kHeader + 1, true, "-" + Wide({L"C:\\odd", L"C:\\two", L""}) + "+"),
       true,
       {L"C:\\odd", L"C:\\two"},
       ListAt::OddAddress},
      {"what follows the end is not read",
       Block(kHeader, true, Wide({L"C:\\a", L"", L"C:\\b"})),
       true,
       {L"C:\\a"}},
      {"empty block", std::string(), false, {}},
      {"smaller than its header", Block(kHeader, true, "").substr(0, kHeader - 1), false, {}},
      {"header alone", Block(kHeader, true, ""), false, {}},
      {"list starts at the block's end", Block(kHeader + 4, true, Wide({L""})), false, {}},
      {"list starts past the block's end",
       Block(kHeader + 100, true, Wide({L"C:\\a", L""})),
       false,
       {}},
      {"huge offset", Block(0x7FFFFFF0, true, Wide({L"C:\\a", L""})), false, {}},
      {"list at the header's start", InsideItsHeader(0), false, {}},
      {"list inside the header, on its point", InsideItsHeader(4), false, {}},
      {"list at the header's last unit", InsideItsHeader(kHeader - 2), false, {}},
      {"list at the header's last byte", InsideItsHeader(kHeader - 1), false, {}},
      {"offset at the top", Block(0xFFFFFFFF, true, Wide({L"C:\\a", L""})), false, {}},
      {"names not ended by an empty one",
       Block(kHeader, true, Wide({L"C:\\a", L"C:\\b"})),
       false,
       {}},
      {"last name without its NUL", Block(kHeader, true, Wide({L"C:\\a"}).substr(0, 6)), false, {}},
      {"a lone byte after the last NUL", Block(kHeader, true, Wide({L"C:\\a"}) + "\0"), false, {}},
      {"8-bit names not ended", Block(kHeader, false, "C:\\a"), false, {}},
      {"8-bit list without its empty name", Block(kHeader, false, Narrow({"C:\\a"})), false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    GuardedBytes block(c.bytes);
    ASSERT_TRUE(block.ok());
    if (c.listAt != ListAt::Anywhere) {
      DWORD offset = 0;
      std::memcpy(&offset, c.bytes.data(), sizeof(offset));
      const bool odd = reinterpret_cast<uintptr_t>(block.begin() + offset) % 2 != 0;
      ASSERT_EQ(odd, c.listAt == ListAt::OddAddress) << "the case's list lies elsewhere";
    }
    std::vector<std::wstring> paths = {L"left from before"};
    EXPECT_EQ(ParseDropFiles(block.begin(), c.bytes.size(), &paths), c.ok);
    EXPECT_EQ(paths, c.paths);
  }
  std::vector<std::wstring> paths;
  EXPECT_FALSE(ParseDropFiles(nullptr, 100, &paths));
}

// Text in the ANSI code page is converted by that code page.
TEST(DropFileListTest, EightBitNamesAreInTheAnsiCodePage) {
  const std::string name = "C:\\caf\xE9";
  wchar_t expected[16] = {};
  ASSERT_GT(MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, expected, 16), 0);
  const std::string bytes = Block(kHeader, false, Narrow({name, ""}));
  GuardedBytes block(bytes);
  ASSERT_TRUE(block.ok());
  std::vector<std::wstring> paths;
  ASSERT_TRUE(ParseDropFiles(block.begin(), bytes.size(), &paths));
  EXPECT_EQ(paths, std::vector<std::wstring>{expected});
}

// The global block is bounded by its own size, which may exceed what was
// asked for: the list must still end inside it.
TEST(DropFileListTest, GlobalBlocksAreReadWithinTheirSize) {
  for (UINT flags : {UINT(GMEM_MOVEABLE), UINT(GMEM_FIXED)}) {
    SCOPED_TRACE(flags);
    const std::string bytes = Block(kHeader, true, Wide({L"C:\\one", L"C:\\two", L""}));
    HGLOBAL block = GlobalAlloc(flags, bytes.size());
    ASSERT_NE(block, nullptr);
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    std::vector<std::wstring> paths;
    EXPECT_TRUE(ReadDropFiles(block, &paths));
    EXPECT_EQ(paths, (std::vector<std::wstring>{L"C:\\one", L"C:\\two"}));
    // Read once and let go: the block is not left locked.
    EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 0u);
    GlobalFree(block);
  }
  std::vector<std::wstring> paths;
  EXPECT_FALSE(ReadDropFiles(nullptr, &paths));
}

}  // namespace
