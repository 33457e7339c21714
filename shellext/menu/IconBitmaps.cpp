#include "shellext/menu/IconBitmaps.h"

#include <cstring>
#include <vector>

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// True when any pixel of the locked 32-bit data has a non-zero fourth byte.
bool HasAlpha(const BitmapData& data) {
  const BYTE* row = static_cast<const BYTE*>(data.Scan0);
  for (UINT y = 0; y < data.Height; ++y, row += data.Stride) {
    for (UINT x = 0; x < data.Width; ++x) {
      if (row[x * 4 + 3] != 0) return true;
    }
  }
  return false;
}

// The colour pixels of an icon that has no alpha channel, made opaque where
// its mask is clear and transparent where the mask is set, so that such an
// icon does not turn invisible. Empty when the mask cannot be read.
std::vector<BYTE> PixelsWithMaskAlpha(const BitmapData& data, HBITMAP mask) {
  std::vector<BYTE> pixels;
  const int width = static_cast<int>(data.Width);
  const int height = static_cast<int>(data.Height);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down, like the locked pixels
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<DWORD> mask_bits(static_cast<size_t>(width) * height);
  HDC screen = GetDC(nullptr);
  const int rows = mask && screen
                       ? GetDIBits(screen, mask, 0, height, mask_bits.data(), &info, DIB_RGB_COLORS)
                       : 0;
  if (screen) ReleaseDC(nullptr, screen);
  if (rows != height) return pixels;
  pixels.resize(static_cast<size_t>(width) * height * 4);
  const BYTE* src = static_cast<const BYTE*>(data.Scan0);
  for (int y = 0; y < height; ++y, src += data.Stride) {
    BYTE* dst = &pixels[static_cast<size_t>(y) * width * 4];
    std::memcpy(dst, src, static_cast<size_t>(width) * 4);
    for (int x = 0; x < width; ++x) {
      const bool transparent = (mask_bits[static_cast<size_t>(y) * width + x] & 0x00FFFFFF) != 0;
      dst[x * 4 + 3] = transparent ? 0 : 0xFF;
    }
  }
  return pixels;
}

}  // namespace

GpBitmap* BitmapFromIcon(HICON icon) {
  if (!icon) return nullptr;
  ICONINFO info = {};
  if (!GetIconInfo(icon, &info)) return nullptr;
  GpBitmap* result = nullptr;
  GpBitmap* source = nullptr;
  if (info.hbmColor && GdipCreateBitmapFromHBITMAP(info.hbmColor, nullptr, &source) == Ok) {
    PixelFormat format = 0;
    GdipGetImagePixelFormat(source, &format);
    UINT width = 0, height = 0;
    GdipGetImageWidth(source, &width);
    GdipGetImageHeight(source, &height);
    // The fourth byte of 32-bit pixels is the icon's alpha even where GDI+
    // calls the format RGB; pixels of any other depth are converted, as
    // reading them as four bytes each would run past their rows.
    const bool converted = GetPixelFormatSize(format) != 32;
    if (converted) format = PixelFormat32bppARGB;
    GpRect all(0, 0, static_cast<INT>(width), static_cast<INT>(height));
    BitmapData locked = {};
    if (width && height &&
        GdipBitmapLockBits(source, &all, ImageLockModeRead, format, &locked) == Ok) {
      std::vector<BYTE> masked;
      BYTE* scan0 = static_cast<BYTE*>(locked.Scan0);
      INT stride = locked.Stride;
      // Pixels without alpha of their own (converted ones are all opaque)
      // take their transparency from the mask.
      if (converted || !HasAlpha(locked)) {
        masked = PixelsWithMaskAlpha(locked, info.hbmMask);
        if (!masked.empty()) {
          scan0 = masked.data();
          stride = static_cast<INT>(width * 4);
        }
      }
      GpBitmap* view = nullptr;
      if (GdipCreateBitmapFromScan0(static_cast<INT>(locked.Width), static_cast<INT>(locked.Height),
                                    stride, PixelFormat32bppARGB, scan0, &view) == Ok) {
        if (GdipCreateBitmapFromScan0(static_cast<INT>(width), static_cast<INT>(height), 0,
                                      PixelFormat32bppARGB, nullptr, &result) == Ok) {
          GpGraphics* graphics = nullptr;
          bool drawn = false;
          if (GdipGetImageGraphicsContext(result, &graphics) == Ok) {
            // Copy, not blend: blending over the empty bitmap would round
            // the colours of half-transparent pixels.
            GdipSetCompositingMode(graphics, CompositingModeSourceCopy);
            drawn = GdipDrawImageRectI(graphics, view, 0, 0, static_cast<INT>(width),
                                       static_cast<INT>(height)) == Ok;
            GdipDeleteGraphics(graphics);
          }
          if (!drawn) {
            GdipDisposeImage(result);
            result = nullptr;
          }
        }
        GdipDisposeImage(view);
      }
      GdipBitmapUnlockBits(source, &locked);
    }
    GdipDisposeImage(source);
  }
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return result;
}

HICON IconFromBitmap(GpBitmap* bitmap) {
  if (!bitmap) return nullptr;
  UINT width = 0, height = 0;
  if (GdipGetImageWidth(bitmap, &width) != Ok || GdipGetImageHeight(bitmap, &height) != Ok ||
      !width || !height) {
    return nullptr;
  }
  BITMAPV5HEADER header = {};
  header.bV5Size = sizeof(header);
  header.bV5Width = static_cast<LONG>(width);
  header.bV5Height = static_cast<LONG>(height);  // bottom-up
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;

  HDC screen = GetDC(nullptr);
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                 &bits, nullptr, 0);
  HDC memory = CreateCompatibleDC(screen);
  if (screen) ReleaseDC(nullptr, screen);
  if (!dib || !bits || !memory) {
    if (memory) DeleteDC(memory);
    if (dib) DeleteObject(dib);
    return nullptr;
  }
  HGDIOBJ previous = SelectObject(memory, dib);
  PatBlt(memory, 0, 0, static_cast<int>(width), static_cast<int>(height), WHITENESS);
  GdiFlush();  // the fill must land before the pixels are written directly

  PixelFormat format = 0;
  GdipGetImagePixelFormat(bitmap, &format);
  GpRect all(0, 0, static_cast<INT>(width), static_cast<INT>(height));
  BitmapData locked = {};
  if (GdipBitmapLockBits(bitmap, &all, ImageLockModeRead, format, &locked) == Ok) {
    if (format == PixelFormat32bppARGB) {
      const size_t row_bytes = static_cast<size_t>(width) * 4;
      BYTE* dst = static_cast<BYTE*>(bits);
      // The DIB is bottom-up: its first row is the bitmap's last.
      for (UINT y = 0; y < height; ++y) {
        const BYTE* src = static_cast<const BYTE*>(locked.Scan0) +
                          static_cast<ptrdiff_t>(height - 1 - y) * locked.Stride;
        std::memcpy(dst + y * row_bytes, src, row_bytes);
      }
    }
    GdipBitmapUnlockBits(bitmap, &locked);
  }
  SelectObject(memory, previous);
  DeleteDC(memory);

  // Explicit zero bits: a bitmap created without bits has undefined content.
  const size_t mask_row = ((static_cast<size_t>(width) + 15) / 16) * 2;
  std::vector<BYTE> zeros(mask_row * height, 0);
  HBITMAP mask =
      CreateBitmap(static_cast<int>(width), static_cast<int>(height), 1, 1, zeros.data());
  HICON icon = nullptr;
  if (mask) {
    ICONINFO info = {};
    info.fIcon = TRUE;
    info.hbmMask = mask;
    info.hbmColor = dib;
    icon = CreateIconIndirect(&info);
    DeleteObject(mask);
  }
  DeleteObject(dib);
  return icon;
}
