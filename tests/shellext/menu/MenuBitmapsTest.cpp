// The four menu bitmaps as a handler object makes them: this program
// carries menuext's icon groups 107 to 110 as its own resources, and
// ModulePath names a DLL in a folder of the test's own, beside which the
// replacement icon files go.
#include "shellext/menu/MenuBitmaps.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "shellext/common/ModuleGlobals.h"
#include "shellext/menu/GdiplusSession.h"
#include "tests/support/BitmapPixels.h"
#include "tests/support/IconPixels.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SolidIcon.h"

namespace {

// Bitmap index, its file beside the DLL and its icon group.
struct MenuPicture {
  const wchar_t* file;
  int group;
};
const MenuPicture kPictures[kMenuBitmapCount] = {
    {L"menu_sync.ico", 110},
    {L"menu_remove.ico", 108},
    {L"menu_destroy.ico", 109},
    {L"menu_stop.ico", 107},
};

// How far two pictures of one size are apart: the channels' differences
// added up.
uint64_t Distance(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  uint64_t sum = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    for (int shift = 0; shift < 32; shift += 8) {
      sum += static_cast<uint64_t>(std::abs(static_cast<int>((a[i] >> shift) & 0xFF) -
                                            static_cast<int>((b[i] >> shift) & 0xFF)));
    }
  }
  return sum;
}

class MenuBitmapsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedModulePath_ = ModulePath;
    ModulePath = scratch_ / L"menuext.dll";
    cx_ = GetSystemMetrics(SM_CXMENUCHECK);
    cy_ = GetSystemMetrics(SM_CYMENUCHECK);
  }
  void TearDown() override { ModulePath = savedModulePath_; }

  std::vector<BitmapPixels> Load() const {
    std::vector<BitmapPixels> pixels;
    for (const UniqueBitmap& bitmap : LoadMenuBitmaps()) pixels.push_back(PixelsOf(bitmap.get()));
    return pixels;
  }

  // The group's picture at the menu's size, read straight from this
  // program's resources.
  std::vector<uint32_t> GroupPicture(int group) const {
    UniqueIcon icon(static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(group), IMAGE_ICON, cx_, cy_, 0)));
    return iconpixels::Read(icon.get()).argb;
  }

  GdiplusUser gdiplus_;
  ScratchFolder scratch_;
  std::wstring savedModulePath_;
  int cx_ = 0;
  int cy_ = 0;
};

// Without files beside the DLL each bitmap shows its own group, the stop
// icon (107, shown by no item) as the fourth.
TEST_F(MenuBitmapsTest, EachBitmapShowsItsOwnGroupAtTheCheckMarkSize) {
  const std::vector<BitmapPixels> bitmaps = Load();
  ASSERT_EQ(bitmaps.size(), static_cast<size_t>(kMenuBitmapCount));
  for (int i = 0; i < kMenuBitmapCount; ++i) {
    SCOPED_TRACE(i);
    ASSERT_FALSE(bitmaps[i].argb.empty());
    EXPECT_EQ(bitmaps[i].width, cx_);
    EXPECT_EQ(bitmaps[i].height, cy_);
    EXPECT_EQ(bitmaps[i].bitsPerPixel, 32);
    // The group it is nearest to, of the four.
    int nearest = 0;
    uint64_t best = UINT64_MAX;
    for (const MenuPicture& picture : kPictures) {
      const uint64_t distance = Distance(bitmaps[i].argb, GroupPicture(picture.group));
      if (distance < best) {
        best = distance;
        nearest = picture.group;
      }
    }
    EXPECT_EQ(nearest, kPictures[i].group);
  }
}

// A file beside the DLL replaces its own bitmap and no other.
TEST_F(MenuBitmapsTest, AnIconFileBesideTheDllReplacesItsOwnBitmap) {
  const std::vector<BitmapPixels> own = Load();
  ASSERT_EQ(own.size(), static_cast<size_t>(kMenuBitmapCount));
  const uint32_t blue = 0xFF0000FF;
  for (int i = 0; i < kMenuBitmapCount; ++i) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(kPictures[i].file)));
    const std::wstring file = scratch_ / kPictures[i].file;
    ASSERT_TRUE(ScratchFolder::WriteBytes(file, SolidIcon(blue)));
    const std::vector<BitmapPixels> bitmaps = Load();
    ASSERT_TRUE(DeleteFileW(file.c_str()));
    ASSERT_EQ(bitmaps.size(), own.size());
    for (int j = 0; j < kMenuBitmapCount; ++j) {
      if (j == i) {
        ASSERT_FALSE(bitmaps[j].argb.empty());
        EXPECT_EQ(bitmaps[j].width, cx_);
        EXPECT_EQ(bitmaps[j].height, cy_);
        EXPECT_EQ(bitmaps[j].argb[bitmaps[j].argb.size() / 2], blue);
      } else {
        EXPECT_EQ(bitmaps[j].argb, own[j].argb) << "bitmap " << j;
      }
    }
  }
}

// A file of that name that cannot be read as an icon: the DLL's own group.
TEST_F(MenuBitmapsTest, AnUnreadableIconFileFallsBackToTheGroup) {
  const std::vector<BitmapPixels> own = Load();
  ASSERT_EQ(own.size(), static_cast<size_t>(kMenuBitmapCount));
  const struct {
    const char* what;
    bool folder;
    std::string bytes;
  } cases[] = {
      {"an empty file", false, ""},
      {"a file that is not an icon", false, "not an icon"},
      {"an icon cut after its header", false, SolidIcon(0xFF0000FF).substr(0, 22 + 40)},
      {"a folder", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const MenuPicture& picture : kPictures) {
      const std::wstring path = scratch_ / picture.file;
      ASSERT_TRUE(c.folder ? ScratchFolder::MakeFolders(path)
                           : ScratchFolder::WriteBytes(path, c.bytes));
    }
    const std::vector<BitmapPixels> bitmaps = Load();
    for (const MenuPicture& picture : kPictures) {
      const std::wstring path = scratch_ / picture.file;
      ASSERT_TRUE(c.folder ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str()));
    }
    ASSERT_EQ(bitmaps.size(), own.size());
    for (int i = 0; i < kMenuBitmapCount; ++i) {
      EXPECT_FALSE(bitmaps[i].argb.empty()) << "bitmap " << i;
      EXPECT_EQ(bitmaps[i].argb, own[i].argb) << "bitmap " << i;
    }
  }
}

}  // namespace
