#include "shellext/menu/GdiplusSession.h"

#include <gtest/gtest.h>

#include <gdiplus.h>

#include <cstdio>

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// Whether GDI+ makes a bitmap right now.
bool CanMakeBitmap() {
  GpBitmap* bitmap = nullptr;
  if (GdipCreateBitmapFromScan0(2, 2, 0, PixelFormat32bppARGB, nullptr, &bitmap) != Ok) {
    return false;
  }
  GdipDisposeImage(bitmap);
  return true;
}

TEST(GdiplusSessionTest, FirstUserStartsLastUserShutsDown) {
  ASSERT_EQ(GdiplusUserCount, 0);
  AcquireGdiplus();
  EXPECT_EQ(GdiplusUserCount, 1);
  EXPECT_NE(GdiplusToken, 0u);
  const ULONG_PTR token = GdiplusToken;
  AcquireGdiplus();  // a second user only counts
  EXPECT_EQ(GdiplusUserCount, 2);
  EXPECT_EQ(GdiplusToken, token);
  EXPECT_TRUE(CanMakeBitmap());

  ReleaseGdiplus();
  EXPECT_EQ(GdiplusUserCount, 1);
  EXPECT_TRUE(CanMakeBitmap());  // still running for the remaining user
  ReleaseGdiplus();
  EXPECT_EQ(GdiplusUserCount, 0);
  // Wine's GDI+ works without a start-up, so only Windows shows the
  // shut-down here; the count above is what the tests can rely on.
  if (CanMakeBitmap()) {
    std::printf("note: GDI+ still makes bitmaps after shut-down (Wine)\n");
  }

  // A third user afterwards starts it again.
  AcquireGdiplus();
  EXPECT_EQ(GdiplusUserCount, 1);
  EXPECT_NE(GdiplusToken, 0u);
  EXPECT_TRUE(CanMakeBitmap());
  ReleaseGdiplus();
  EXPECT_EQ(GdiplusUserCount, 0);
}

// An unmatched release must not drive the count negative: otherwise the
// next user would skip the start-up, and the one after it would shut GDI+
// down under the first.
TEST(GdiplusSessionTest, UnmatchedReleaseKeepsCountAtZero) {
  ASSERT_EQ(GdiplusUserCount, 0);
  ReleaseGdiplus();
  EXPECT_EQ(GdiplusUserCount, 0);
  AcquireGdiplus();
  EXPECT_EQ(GdiplusUserCount, 1);
  EXPECT_NE(GdiplusToken, 0u);
  EXPECT_TRUE(CanMakeBitmap());
  ReleaseGdiplus();
  EXPECT_EQ(GdiplusUserCount, 0);
}

}  // namespace
