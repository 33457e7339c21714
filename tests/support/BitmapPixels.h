// A bitmap's pixels read back as the screen would show them: top-down
// 32-bit values, with the bitmap's size and depth.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

struct BitmapPixels {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
  std::vector<uint32_t> argb;
  uint32_t Centre() const {
    return argb.empty() ? 0 : argb[static_cast<size_t>(height / 2) * width + width / 2];
  }
};

// Empty pixels for a null or unreadable bitmap.
inline BitmapPixels PixelsOf(HBITMAP bitmap) {
  BitmapPixels pixels;
  BITMAP info = {};
  if (!bitmap || !GetObjectW(bitmap, sizeof(info), &info)) return pixels;
  pixels.width = info.bmWidth;
  pixels.height = info.bmHeight;
  pixels.bitsPerPixel = info.bmBitsPixel;
  BITMAPINFO header = {};
  header.bmiHeader.biSize = sizeof(header.bmiHeader);
  header.bmiHeader.biWidth = info.bmWidth;
  header.bmiHeader.biHeight = -info.bmHeight;
  header.bmiHeader.biPlanes = 1;
  header.bmiHeader.biBitCount = 32;
  header.bmiHeader.biCompression = BI_RGB;
  pixels.argb.resize(static_cast<size_t>(info.bmWidth) * info.bmHeight);
  HDC screen = GetDC(nullptr);
  if (!GetDIBits(screen, bitmap, 0, static_cast<UINT>(info.bmHeight), pixels.argb.data(), &header,
                 DIB_RGB_COLORS)) {
    pixels.argb.clear();
  }
  ReleaseDC(nullptr, screen);
  return pixels;
}
