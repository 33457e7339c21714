#include "shellext/menu/IconBitmaps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "shellext/menu/GdiplusSession.h"
#include "tests/support/ResourceCensus.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

constexpr int kWidth = 4;   // not square, so a swapped size or a flipped
constexpr int kHeight = 3;  // image shows

// Top-down BGRA pixels, every one different, with half-transparent,
// transparent and opaque alpha.
std::vector<DWORD> SamplePixels() {
  std::vector<DWORD> pixels;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const DWORD alpha = (x == 1) ? 0x80 : (x == 2 ? 0x00 : 0xFF);
      // Red follows the row and green the column, so a moved pixel can be recognised. The pixel at
      // x 1, y 2 is 0x80124107.
      pixels.push_back((alpha << 24) | (static_cast<DWORD>(0x10 + y) << 16) |
                       (static_cast<DWORD>(0x40 + x) << 8) | 0x07);
    }
  }
  return pixels;
}

// The pixels as an image shows them: the colour of a fully transparent pixel
// carries nothing, and GDI+ may clear it.
std::vector<DWORD> Visible(std::vector<DWORD> pixels) {
  for (DWORD& p : pixels) {
    // Applied to both sides of a comparison; in the sample it clears the column x = 2.
    if ((p >> 24) == 0) p = 0;
  }
  return pixels;
}

// A DIB section of the given depth holding top-down pixels (BGRA words; for
// 24 bits the alpha byte is dropped).
HBITMAP MakeDib(int bits_per_pixel, const std::vector<DWORD>& pixels) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = kWidth;
  // A negative height makes the section top-down, so row 0 comes first in memory, as in the pixel
  // vector.
  info.bmiHeader.biHeight = -kHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = static_cast<WORD>(bits_per_pixel);
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!dib) return nullptr;
  const int bytes = bits_per_pixel / 8;
  // DIB rows are padded to a multiple of 4 bytes. Four pixels take 12 bytes at 24 bits and 16 at
  // 32, but a width of 5 at 24 bits would go from 15 to 16.
  const int stride = ((kWidth * bytes) + 3) & ~3;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const DWORD p = pixels[y * kWidth + x];
      // The low bytes come first in memory, so copying 3 of them takes blue, green and red and
      // leaves alpha behind.
      std::memcpy(static_cast<BYTE*>(bits) + y * stride + x * bytes, &p, bytes);
    }
  }
  GdiFlush();
  return dib;
}

// A 1-bit mask; set bits (transparent) where `transparent` says.
HBITMAP MakeMask(const std::vector<bool>& transparent) {
  // CreateBitmap expects rows aligned to 16 bits, hence 2 bytes per row although 4 pixels fill
  // only half a byte.
  std::vector<BYTE> bits(2 * kHeight, 0);  // one word per row
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // The leftmost pixel is the highest bit: x = 3 sets 0x10.
      if (transparent[y * kWidth + x]) bits[y * 2] |= 0x80 >> x;
    }
  }
  return CreateBitmap(kWidth, kHeight, 1, 1, bits.data());
}

// Takes over both bitmaps. CreateIconIndirect copies them, so they are deleted here whether or not
// it succeeds, and the caller has only the icon to destroy.
HICON MakeIcon(HBITMAP color, HBITMAP mask) {
  ICONINFO info = {};
  info.fIcon = TRUE;
  info.hbmColor = color;
  info.hbmMask = mask;
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(color);
  DeleteObject(mask);
  return icon;
}

HICON MakeAlphaIcon() {
  // The mask is all clear, so any transparency in this icon comes from the alpha channel.
  return MakeIcon(MakeDib(32, SamplePixels()),
                  MakeMask(std::vector<bool>(kWidth * kHeight, false)));
}

// The bitmap's pixels read as 32bppARGB, top-down.
std::vector<DWORD> BitmapPixels(GpBitmap* bitmap) {
  std::vector<DWORD> pixels;
  UINT width = 0, height = 0;
  GdipGetImageWidth(bitmap, &width);
  GdipGetImageHeight(bitmap, &height);
  GpRect all(0, 0, static_cast<INT>(width), static_cast<INT>(height));
  BitmapData data = {};
  // GDI+ converts to the format asked for. A failed lock gives an empty vector, which no sample
  // equals.
  if (GdipBitmapLockBits(bitmap, &all, ImageLockModeRead, PixelFormat32bppARGB, &data) != Ok) {
    return pixels;
  }
  for (UINT y = 0; y < height; ++y) {
    // Stride is in bytes and may differ from width * 4, so the row address is worked out on a byte
    // pointer.
    const DWORD* row =
        reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(data.Scan0) + y * data.Stride);
    pixels.insert(pixels.end(), row, row + width);
  }
  GdipBitmapUnlockBits(bitmap, &data);
  return pixels;
}

// Sizes stay 0 and both vectors empty when the icon cannot be read or has no colour bitmap.
struct IconPixels {
  LONG width = 0;
  LONG height = 0;
  std::vector<DWORD> color;  // top-down BGRA of the colour bitmap
  std::vector<DWORD> mask;   // top-down, non-zero where the mask is set
};

std::vector<DWORD> ReadBits(HBITMAP bitmap, LONG width, LONG height) {
  std::vector<DWORD> pixels(static_cast<size_t>(width) * height);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  // Asking for 32 bits also widens the 1-bit mask to one word per pixel, so colour and mask can be
  // read the same way.
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC screen = GetDC(nullptr);
  const int rows = GetDIBits(screen, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  // A partial read is thrown away, so that zero-filled rows are not taken for real pixels.
  if (rows != height) pixels.clear();
  return pixels;
}

IconPixels ReadIcon(HICON icon) {
  IconPixels result;
  ICONINFO info = {};
  if (!GetIconInfo(icon, &info)) return result;
  BITMAP bm = {};
  if (info.hbmColor && GetObject(info.hbmColor, sizeof(bm), &bm)) {
    result.width = bm.bmWidth;
    result.height = bm.bmHeight;
    result.color = ReadBits(info.hbmColor, bm.bmWidth, bm.bmHeight);
    result.mask = ReadBits(info.hbmMask, bm.bmWidth, bm.bmHeight);
  }
  // GetIconInfo hands out new copies of both bitmaps; left undeleted, each call would leak two GDI
  // objects.
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return result;
}

class IconBitmapsTest : public ::testing::Test {
 protected:
  void SetUp() override { AcquireGdiplus(); }
  void TearDown() override { ReleaseGdiplus(); }
};

TEST_F(IconBitmapsTest, BitmapFromIconKeepsPerPixelAlpha) {
  HICON icon = MakeAlphaIcon();
  ASSERT_NE(icon, nullptr);
  GpBitmap* bitmap = BitmapFromIcon(icon);
  ASSERT_NE(bitmap, nullptr);
  PixelFormat format = 0;
  GdipGetImagePixelFormat(bitmap, &format);
  EXPECT_EQ(format, PixelFormat32bppARGB);
  UINT width = 0, height = 0;
  GdipGetImageWidth(bitmap, &width);
  GdipGetImageHeight(bitmap, &height);
  EXPECT_EQ(width, static_cast<UINT>(kWidth));
  EXPECT_EQ(height, static_cast<UINT>(kHeight));
  EXPECT_EQ(Visible(BitmapPixels(bitmap)), Visible(SamplePixels()));
  GdipDisposeImage(bitmap);
  // The icon stays usable and the caller's.
  EXPECT_EQ(ReadIcon(icon).width, kWidth);
  // Succeeds only if the conversion has not destroyed the icon itself.
  EXPECT_TRUE(DestroyIcon(icon));
}

TEST_F(IconBitmapsTest, RoundTripShowsImageUprightWithAlpha) {
  HICON icon = MakeAlphaIcon();
  GpBitmap* bitmap = BitmapFromIcon(icon);
  ASSERT_NE(bitmap, nullptr);
  HICON back = IconFromBitmap(bitmap);
  ASSERT_NE(back, nullptr);
  // The bitmap is not changed by the conversion.
  EXPECT_EQ(Visible(BitmapPixels(bitmap)), Visible(SamplePixels()));

  IconPixels pixels = ReadIcon(back);
  EXPECT_EQ(pixels.width, kWidth);
  EXPECT_EQ(pixels.height, kHeight);
  EXPECT_EQ(Visible(pixels.color), Visible(SamplePixels()));
  // The transparency is in the alpha, so all 12 mask pixels must be clear.
  EXPECT_EQ(pixels.mask, std::vector<DWORD>(kWidth * kHeight, 0));

  // Converting back once more shows that the new icon's alpha is read as alpha again.
  GpBitmap* again = BitmapFromIcon(back);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Visible(BitmapPixels(again)), Visible(SamplePixels()));
  GdipDisposeImage(again);
  GdipDisposeImage(bitmap);
  DestroyIcon(back);
  DestroyIcon(icon);
}

// Icons without an alpha channel (24-bit colour, or 32-bit with every alpha
// byte zero) take their transparency from the 1-bit mask instead of turning
// invisible.
TEST_F(IconBitmapsTest, MaskIconWithoutAlphaTakesTransparencyFromMask) {
  std::vector<DWORD> opaque_colors = SamplePixels();
  // At 32 bits this leaves every alpha byte zero, the second kind of icon without alpha.
  for (DWORD& p : opaque_colors) p &= 0x00FFFFFF;
  std::vector<bool> transparent(kWidth * kHeight, false);
  // Marks indices 0, 7 and 9: one pixel in each row, each in another column, so that a flipped or
  // mirrored mask shows.
  transparent[0] = transparent[kWidth + 3] = transparent[2 * kWidth + 1] = true;
  for (int depth : {24, 32}) {
    SCOPED_TRACE(depth);
    HICON icon = MakeIcon(MakeDib(depth, opaque_colors), MakeMask(transparent));
    ASSERT_NE(icon, nullptr);
    GpBitmap* bitmap = BitmapFromIcon(icon);
    ASSERT_NE(bitmap, nullptr);
    std::vector<DWORD> pixels = BitmapPixels(bitmap);
    ASSERT_EQ(pixels.size(), opaque_colors.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
      SCOPED_TRACE(i);
      // For transparent pixels only the alpha counts, as their colour is never seen; the others
      // must keep their exact colour and become fully opaque.
      if (transparent[i]) {
        EXPECT_EQ(pixels[i] >> 24, 0u);
      } else {
        EXPECT_EQ(pixels[i], opaque_colors[i] | 0xFF000000);
      }
    }
    GdipDisposeImage(bitmap);
    DestroyIcon(icon);
  }
}

TEST_F(IconBitmapsTest, OtherPixelFormatGivesWhiteIconOfSameSize) {
  GpBitmap* bitmap = nullptr;
  // With stride 0 and no pixel pointer GDI+ allocates the memory itself. The 5 by 2 size differs
  // from the sample's, so a fixed size would show.
  ASSERT_EQ(GdipCreateBitmapFromScan0(5, 2, 0, PixelFormat24bppRGB, nullptr, &bitmap), Ok);
  HICON icon = IconFromBitmap(bitmap);
  ASSERT_NE(icon, nullptr);
  IconPixels pixels = ReadIcon(icon);
  EXPECT_EQ(pixels.width, 5);
  EXPECT_EQ(pixels.height, 2);
  // Also keeps the loop below from passing on an empty vector, which is what a failed read gives.
  ASSERT_EQ(pixels.color.size(), 10u);
  for (DWORD p : pixels.color) EXPECT_EQ(p & 0x00FFFFFF, 0x00FFFFFFu);
  DestroyIcon(icon);
  GdipDisposeImage(bitmap);
}

TEST_F(IconBitmapsTest, NullAndInvalidInputsGiveNull) {
  EXPECT_EQ(BitmapFromIcon(nullptr), nullptr);
  // A non-null value that names no icon gets past a plain null test, so this covers a failure
  // further on.
  EXPECT_EQ(BitmapFromIcon(reinterpret_cast<HICON>(0x7654321)), nullptr);
  EXPECT_EQ(IconFromBitmap(nullptr), nullptr);
}

// Repeated conversions leave no GDI objects behind.
TEST_F(IconBitmapsTest, ConversionsLeakNoGdiObjects) {
  HICON icon = MakeAlphaIcon();
  auto convert = [icon] {
    GpBitmap* bitmap = BitmapFromIcon(icon);
    HICON back = IconFromBitmap(bitmap);
    DestroyIcon(back);
    GdipDisposeImage(bitmap);
    BitmapFromIcon(nullptr);
  };
  convert();
  const size_t before = ResourceCensus::Take().gdiObjects;
  for (int i = 0; i < 50; ++i) convert();
  const size_t after = ResourceCensus::Take().gdiObjects;
  EXPECT_LE(after, before);
  DestroyIcon(icon);
}

}  // namespace
