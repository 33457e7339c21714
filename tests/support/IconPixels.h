// What the placeholder icon tests share: pixels of GDI+ bitmaps and icons,
// the shell's icons fetched as the icon handler fetches them, the fade done
// with the tests' own arithmetic, and placeholders on disk.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <initguid.h>
#include <commoncontrols.h>

#include <gdiplus.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shellext/menu/IconBitmaps.h"
#include "sync/util/GdiOwners.h"
#include "tests/support/ScratchFolder.h"

namespace iconpixels {

constexpr uint32_t kDisc = 0x96FFFFFF;
constexpr uint32_t kRing = 0xFFB3B3B3;
constexpr uint32_t kArc = 0xFF00C3FF;

// Top-down 32bppARGB pixels of a bitmap.
struct Pixels {
  UINT width = 0;
  UINT height = 0;
  std::vector<uint32_t> argb;

  uint32_t At(int x, int y) const { return argb[static_cast<size_t>(y) * width + x]; }
  bool operator==(const Pixels& other) const {
    return width == other.width && height == other.height && argb == other.argb;
  }
  bool operator!=(const Pixels& other) const { return !(*this == other); }
};

inline Pixels Read(Gdiplus::GpBitmap* bitmap) {
  using namespace Gdiplus;
  Pixels pixels;
  if (!bitmap) return pixels;
  DllExports::GdipGetImageWidth(bitmap, &pixels.width);
  DllExports::GdipGetImageHeight(bitmap, &pixels.height);
  ScopedBitmapLock locked(
      bitmap, GpRect(0, 0, static_cast<INT>(pixels.width), static_cast<INT>(pixels.height)),
      ImageLockModeRead, PixelFormat32bppARGB);
  if (!locked.IsLocked()) return Pixels();
  for (UINT y = 0; y < pixels.height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(
        static_cast<const BYTE*>(locked.Data().Scan0) + y * locked.Data().Stride);
    pixels.argb.insert(pixels.argb.end(), row, row + pixels.width);
  }
  return pixels;
}

// The pixels an icon shows (read back through BitmapFromIcon).
inline Pixels Read(HICON icon) {
  GpBitmapPtr bitmap(icon ? BitmapFromIcon(icon) : nullptr);
  return Read(bitmap.get());
}

// The colour of a fully transparent pixel carries nothing.
inline Pixels Visible(Pixels pixels) {
  for (uint32_t& p : pixels.argb) {
    if ((p >> 24) == 0) p = 0;
  }
  return pixels;
}

// The fade: each colour channel c becomes trunc(c x 0.25 + 191.25).
inline Pixels Faded(Pixels pixels) {
  for (uint32_t& p : pixels.argb) {
    uint32_t out = p & 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8) {
      const double c = (p >> shift) & 0xFF;
      out |= static_cast<uint32_t>(c * 0.25 + 191.25) << shift;
    }
    p = out;
  }
  return pixels;
}

inline uint64_t Digest(const Pixels& pixels) {
  uint64_t hash = 1469598103934665603ull;  // FNV-1a over the ARGB words
  for (uint32_t p : pixels.argb) hash = (hash ^ p) * 1099511628211ull;
  return hash;
}

// The geometry for square bitmaps: disc and ring rectangles (x = y, a
// diameter) and the pen widths, as truncated single-precision products of
// the size.
struct Geometry {
  int size;
  int discAt, discSize;
  int ringAt, ringSize;
  float ringPen, arcPen;
};
inline const Geometry kGeometry[] = {
    {16, 2, 11, 3, 8, 1, 1.5f},
    {32, 4, 22, 6, 17, 2, 3},
    {48, 6, 33, 10, 26, 3, 4.5f},
    {256, 35, 179, 53, 143, 16, 24},
};

// The geometry on a square bitmap of any size (the system's small icon is
// 20 or 24 pixels at 125 or 150 percent), computed as the product computes
// it: single-precision products of the size, truncated toward zero, the arc
// pen 1.5 times the ring pen.
inline Geometry GeometryOf(int size) {
  const auto scaled = [size](float factor) {
    return static_cast<int>(static_cast<float>(size) * factor);
  };
  const float ringPen = static_cast<float>(scaled(0.0625f));
  return {size, scaled(0.14f), scaled(0.7f), scaled(0.21f), scaled(0.56f), ringPen, 1.5f * ringPen};
}

struct Spot {
  int x, y;
};

// Where the circle's path crosses the rightmost, lowest and leftmost
// points, on the pixel grid: these lie well inside both pens at every size
// (the pen is centred on the path), unlike points near the arc's start at
// the top, where GDI+ implementations differ by a fraction of a pixel.
inline Spot OnPath(const Geometry& g, int degrees) {
  const double centre = g.ringAt + g.ringSize / 2.0;
  const double radius = g.ringSize / 2.0;
  switch (degrees) {
    case 0:
      return {static_cast<int>(centre + radius), static_cast<int>(centre)};
    case 90:
      return {static_cast<int>(centre), static_cast<int>(centre + radius)};
    default:  // 180
      return {static_cast<int>(centre - radius), static_cast<int>(centre)};
  }
}

// The shell's icons as the handler asks for them.
inline Pixels ShellSmallIcon(const std::wstring& path, bool folder) {
  SHFILEINFOW info = {};
  SHGetFileInfoW(path.c_str(), folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL, &info,
                 sizeof(info), SHGFI_ICON | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES);
  UniqueIcon icon(info.hIcon);
  return Read(icon.get());
}

inline Pixels ShellJumboIcon(const std::wstring& path, bool folder) {
  SHFILEINFOW info = {};
  if (!SHGetFileInfoW(path.c_str(), folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL,
                      &info, sizeof(info), SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES)) {
    return Pixels();
  }
  IImageList* list = nullptr;
  if (FAILED(SHGetImageList(SHIL_JUMBO, IID_IImageList, reinterpret_cast<void**>(&list))) ||
      !list) {
    return Pixels();
  }
  HICON handle = nullptr;
  list->GetIcon(info.iIcon, ILD_NORMAL, &handle);
  list->Release();
  UniqueIcon icon(handle);
  return Read(icon.get());
}

// The stock folder icon at 256 x 256, as Windows 6.0 and 6.1 get it.
inline Pixels StockFolderIcon() {
  SHSTOCKICONINFO info = {};
  info.cbSize = sizeof(info);
  if (FAILED(SHGetStockIconInfo(SIID_FOLDER, SHGSI_ICONLOCATION, &info))) return Pixels();
  HMODULE module = LoadLibraryW(info.szPath);
  if (!module) return Pixels();
  UniqueIcon icon(static_cast<HICON>(
      LoadImageW(module, MAKEINTRESOURCEW(-info.iIcon), IMAGE_ICON, 256, 256, LR_DEFAULTCOLOR)));
  Pixels pixels = Read(icon.get());
  icon.reset();
  FreeLibrary(module);
  return pixels;
}

// Bencoded status records of a placeholder.
inline std::string StatusRecord(int progress, bool folder) {
  return "d10:qms_statusi" + std::to_string(progress) + "e8:qms_typei" + (folder ? "2" : "1") +
         "ee";
}

// A placeholder file with its status stream.
inline bool WritePlaceholder(const std::wstring& path, int progress, bool folder = false) {
  return ScratchFolder::WriteBytes(path, "") &&
         ScratchFolder::WriteBytes(path + L":com.talvero.Vove", StatusRecord(progress, folder));
}

// A sync root; mode sets its selective-sync flag.
inline bool WriteSyncRoot(const std::wstring& root, bool mode) {
  return ScratchFolder::WriteBytes(root + L"\\.sync\\ID", "id") &&
         ScratchFolder::WriteBytes(root + L"\\.sync\\FolderType",
                                   mode ? "d4:modei1ee" : "d4:modei0ee");
}

// True under Wine (its ntdll exports wine_get_version).
inline bool UnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

}  // namespace iconpixels
