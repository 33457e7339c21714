#include "shellext/menu/ProgressCircle.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "shellext/menu/GdiplusSession.h"
#include "sync/util/GdiOwners.h"
#include "tests/support/IconPixels.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;
using namespace iconpixels;

namespace {

GpBitmapPtr Transparent(int size) {
  GpBitmap* bitmap = nullptr;
  if (GdipCreateBitmapFromScan0(size, size, 0, PixelFormat32bppARGB, nullptr, &bitmap) != Ok) {
    return nullptr;
  }
  GpBitmapPtr owner(bitmap);
  GpGraphics* graphics = nullptr;
  GdipGetImageGraphicsContext(bitmap, &graphics);
  GdipGraphicsClear(graphics, 0);
  GdipDeleteGraphics(graphics);
  return owner;
}

Pixels Circle(int size, int progress) {
  GpBitmapPtr bitmap = Transparent(size);
  DrawProgressCircle(bitmap.get(), progress);
  return Read(bitmap.get());
}

// The four sizes of the table and the system's small icon at 125 and 150
// percent.
constexpr int kSizes[] = {16, 20, 24, 32, 48, 256};

class ProgressCircleTest : public ::testing::Test {
 protected:
  GdiplusUser gdiplus_;
};

// The geometry computed for any size agrees with the table of the four
// sizes worked out by hand.
TEST(ProgressCircleGeometryTest, ComputedGeometryMatchesTheTable) {
  for (const Geometry& g : kGeometry) {
    SCOPED_TRACE(g.size);
    const Geometry computed = GeometryOf(g.size);
    EXPECT_EQ(computed.discAt, g.discAt);
    EXPECT_EQ(computed.discSize, g.discSize);
    EXPECT_EQ(computed.ringAt, g.ringAt);
    EXPECT_EQ(computed.ringSize, g.ringSize);
    EXPECT_EQ(computed.ringPen, g.ringPen);
    EXPECT_EQ(computed.arcPen, g.arcPen);
  }
}

// The sweep starts at -92 degrees and runs clockwise: 45 percent (162
// degrees) reaches past the right to 70 degrees, so the lowest and the
// leftmost points still show the grey ring; 100 percent covers all of it.
TEST_F(ProgressCircleTest, RingArcAndDiscFollowTheGeometry) {
  const struct {
    int progress;
    uint32_t right, bottom, left;
  } cases[] = {
      {0, kRing, kRing, kRing},
      {45, kArc, kRing, kRing},
      {100, kArc, kArc, kArc},
  };
  for (int size : kSizes) {
    const Geometry g = GeometryOf(size);
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << g.size << " pixels, progress " << c.progress);
      const Pixels pixels = Circle(g.size, c.progress);
      ASSERT_EQ(pixels.width, static_cast<UINT>(g.size));
      const Spot right = OnPath(g, 0), bottom = OnPath(g, 90), left = OnPath(g, 180);
      EXPECT_EQ(pixels.At(right.x, right.y), c.right);
      EXPECT_EQ(pixels.At(bottom.x, bottom.y), c.bottom);
      EXPECT_EQ(pixels.At(left.x, left.y), c.left);
      // Inside the ring: the translucent white disc.
      const int centre = g.ringAt + g.ringSize / 2;
      EXPECT_EQ(pixels.At(centre, centre), kDisc);
      // Off the disc: left transparent, on all four sides and the corners.
      const int before = g.discAt - 1, after = g.discAt + g.discSize + 1;
      for (Spot off : {Spot{before, centre}, Spot{after, centre}, Spot{centre, before},
                       Spot{centre, after}, Spot{0, 0}, Spot{g.size - 1, g.size - 1}}) {
        EXPECT_EQ(pixels.At(off.x, off.y), 0u) << off.x << "," << off.y;
      }
      // Nothing but the four colours: no smoothing is asked for.
      for (uint32_t p : pixels.argb) {
        if (p != 0 && p != kDisc && p != kRing && p != kArc) {
          ADD_FAILURE() << std::hex << "blended pixel " << p;
          break;
        }
      }
    }
  }
}

// The pens' widths show across the ring at its leftmost point: the grey
// run there is about the ring pen wide, and at 100 percent the blue run the
// wider arc pen.
TEST_F(ProgressCircleTest, PenWidthsShowAcrossTheRing) {
  for (int size : kSizes) {
    SCOPED_TRACE(size);
    const Geometry g = GeometryOf(size);
    const Spot left = OnPath(g, 180);
    for (int progress : {0, 100}) {
      const Pixels pixels = Circle(g.size, progress);
      const uint32_t colour = progress ? kArc : kRing;
      const float pen = progress ? g.arcPen : g.ringPen;
      int run = 0;
      for (int x = 0; x < g.size / 2; ++x) run += pixels.At(x, left.y) == colour;
      EXPECT_GE(run, static_cast<int>(pen));
      EXPECT_LE(run, static_cast<int>(pen) + 1);
    }
  }
}

// Under Wine both architectures draw every pixel alike: one digest of all
// twelve circles (sizes 16, 32, 48, 256 at 0, 45, 100). Windows' own GDI+
// rasterises differently, so the digest is Wine's alone.
TEST_F(ProgressCircleTest, BothArchitecturesDrawTheSamePixels) {
  uint64_t digest = 0;
  for (const Geometry& g : kGeometry) {
    for (int progress : {0, 45, 100}) digest = digest * 31 + Digest(Circle(g.size, progress));
  }
  if (!UnderWine()) GTEST_SKIP() << "the digest is that of Wine's GDI+";
  EXPECT_EQ(digest, 0xabc3a1d90c92928eull) << std::hex << digest;
}

TEST_F(ProgressCircleTest, NullBitmapOrNegativeProgressDrawsNothing) {
  DrawProgressCircle(nullptr, 45);
  for (int progress : {-1, -5}) {
    const Pixels pixels = Circle(16, progress);
    EXPECT_EQ(pixels, Visible(pixels));
    for (uint32_t p : pixels.argb) EXPECT_EQ(p, 0u);
  }
}

// A bitmap that is not square: the rectangles' corners come from the width,
// their sizes from the height.
TEST_F(ProgressCircleTest, NonSquareBitmapTakesPositionFromWidthAndSizeFromHeight) {
  GpBitmap* bitmap = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromScan0(100, 32, 0, PixelFormat32bppARGB, nullptr, &bitmap), Ok);
  GpBitmapPtr owner(bitmap);
  DrawProgressCircle(bitmap, 0);
  const Pixels pixels = Read(bitmap);
  // Ring at x = y = trunc(100 x 0.21) = 21, diameter trunc(32 x 0.56) = 17:
  // its leftmost point is (21, 29.5), below the bitmap's middle.
  EXPECT_EQ(pixels.At(21, 29), kRing);
  EXPECT_EQ(pixels.At(21 + 8, 21 + 8), kDisc);
  EXPECT_EQ(pixels.At(5, 16), 0u);
}

}  // namespace
