#include "shellext/menu/IconBitmaps.h"

#include <cstring>
#include <vector>

#include "sync/util/GdiOwners.h"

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
  std::vector<DWORD> maskBits(static_cast<size_t>(width) * height);
  {
    ScreenDc screen;
    if (!mask || !screen.Get()) return pixels;
    if (GetDIBits(screen.Get(), mask, 0, height, maskBits.data(), &info, DIB_RGB_COLORS) !=
        height) {
      return pixels;
    }
  }
  pixels.resize(static_cast<size_t>(width) * height * 4);
  const BYTE* source = static_cast<const BYTE*>(data.Scan0);
  for (int y = 0; y < height; ++y, source += data.Stride) {
    BYTE* target = &pixels[static_cast<size_t>(y) * width * 4];
    std::memcpy(target, source, static_cast<size_t>(width) * 4);
    for (int x = 0; x < width; ++x) {
      const bool transparent = (maskBits[static_cast<size_t>(y) * width + x] & 0x00FFFFFF) != 0;
      target[x * 4 + 3] = transparent ? 0 : 0xFF;
    }
  }
  return pixels;
}

// A new bitmap of width x height with the pixels copied (not blended:
// blending over the empty bitmap would round the colours of half-transparent
// pixels) from a 32bppARGB view of scan0.
GpBitmapPtr CopyPixels(UINT width, UINT height, INT stride, BYTE* scan0) {
  GpBitmap* view = nullptr;
  if (GdipCreateBitmapFromScan0(static_cast<INT>(width), static_cast<INT>(height), stride,
                                PixelFormat32bppARGB, scan0, &view) != Ok) {
    return nullptr;
  }
  GpBitmapPtr viewOwner(view);
  GpBitmap* copy = nullptr;
  if (GdipCreateBitmapFromScan0(static_cast<INT>(width), static_cast<INT>(height), 0,
                                PixelFormat32bppARGB, nullptr, &copy) != Ok) {
    return nullptr;
  }
  GpBitmapPtr result(copy);
  GpGraphics* graphics = nullptr;
  if (GdipGetImageGraphicsContext(copy, &graphics) != Ok) return nullptr;
  GpGraphicsPtr graphicsOwner(graphics);
  GdipSetCompositingMode(graphics, CompositingModeSourceCopy);
  if (GdipDrawImageRectI(graphics, view, 0, 0, static_cast<INT>(width), static_cast<INT>(height)) !=
      Ok) {
    return nullptr;
  }
  return result;
}

}  // namespace

GpBitmap* BitmapFromIcon(HICON icon) {
  if (!icon) return nullptr;
  ICONINFO info = {};
  if (!GetIconInfo(icon, &info)) return nullptr;
  // GetIconInfo hands over copies of the icon's two bitmaps.
  UniqueBitmap colour(info.hbmColor);
  UniqueBitmap mask(info.hbmMask);
  GpBitmap* sourceBitmap = nullptr;
  if (!colour || GdipCreateBitmapFromHBITMAP(colour.get(), nullptr, &sourceBitmap) != Ok) {
    return nullptr;
  }
  GpBitmapPtr source(sourceBitmap);
  PixelFormat format = 0;
  GdipGetImagePixelFormat(sourceBitmap, &format);
  UINT width = 0, height = 0;
  GdipGetImageWidth(sourceBitmap, &width);
  GdipGetImageHeight(sourceBitmap, &height);
  if (!width || !height) return nullptr;
  // The fourth byte of 32-bit pixels is the icon's alpha even where GDI+
  // calls the format RGB; pixels of any other depth are converted, as
  // reading them as four bytes each would run past their rows.
  const bool converted = GetPixelFormatSize(format) != 32;
  if (converted) format = PixelFormat32bppARGB;
  ScopedBitmapLock locked(sourceBitmap,
                          GpRect(0, 0, static_cast<INT>(width), static_cast<INT>(height)),
                          ImageLockModeRead, format);
  if (!locked.IsLocked()) return nullptr;
  BYTE* scan0 = static_cast<BYTE*>(locked.Data().Scan0);
  INT stride = locked.Data().Stride;
  // Pixels without alpha of their own (converted ones are all opaque) take
  // their transparency from the mask.
  std::vector<BYTE> masked;
  if (converted || !HasAlpha(locked.Data())) {
    masked = PixelsWithMaskAlpha(locked.Data(), mask.get());
    if (!masked.empty()) {
      scan0 = masked.data();
      stride = static_cast<INT>(width * 4);
    }
  }
  return CopyPixels(locked.Data().Width, locked.Data().Height, stride, scan0).release();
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

  void* bits = nullptr;
  UniqueBitmap dib;
  UniqueMemoryDc memory;
  {
    ScreenDc screen;
    dib.reset(CreateDIBSection(screen.Get(), reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                               &bits, nullptr, 0));
    memory.reset(CreateCompatibleDC(screen.Get()));
  }
  if (!dib || !bits || !memory) return nullptr;
  {
    ScopedSelectObject selected(memory.get(), dib.get());
    PatBlt(memory.get(), 0, 0, static_cast<int>(width), static_cast<int>(height), WHITENESS);
    GdiFlush();  // the fill must land before the pixels are written directly
  }
  memory.reset();

  PixelFormat format = 0;
  GdipGetImagePixelFormat(bitmap, &format);
  if (format == PixelFormat32bppARGB) {
    ScopedBitmapLock locked(bitmap, GpRect(0, 0, static_cast<INT>(width), static_cast<INT>(height)),
                            ImageLockModeRead, format);
    if (locked.IsLocked()) {
      const size_t rowBytes = static_cast<size_t>(width) * 4;
      BYTE* target = static_cast<BYTE*>(bits);
      // The DIB is bottom-up: its first row is the bitmap's last.
      for (UINT y = 0; y < height; ++y) {
        const BYTE* source = static_cast<const BYTE*>(locked.Data().Scan0) +
                             static_cast<ptrdiff_t>(height - 1 - y) * locked.Data().Stride;
        std::memcpy(target + y * rowBytes, source, rowBytes);
      }
    }
  }

  // Explicit zero bits: a bitmap created without bits has undefined content.
  const size_t maskRow = ((static_cast<size_t>(width) + 15) / 16) * 2;
  std::vector<BYTE> zeros(maskRow * height, 0);
  UniqueBitmap mask(
      CreateBitmap(static_cast<int>(width), static_cast<int>(height), 1, 1, zeros.data()));
  if (!mask) return nullptr;
  ICONINFO info = {};
  info.fIcon = TRUE;
  info.hbmMask = mask.get();
  info.hbmColor = dib.get();
  // The icon gets copies of both bitmaps.
  return CreateIconIndirect(&info);
}
