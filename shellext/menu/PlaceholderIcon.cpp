#include "shellext/menu/PlaceholderIcon.h"

#include <utility>

#include "shellext/menu/IconBitmaps.h"
#include "shellext/menu/IconCache.h"
#include "shellext/menu/ProgressCircle.h"
#include "shellext/menu/ShellIconBitmap.h"
#include "sync/util/GdiOwners.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

struct BitmapSize {
  UINT width = 0;
  UINT height = 0;
  PixelFormat format = 0;
};

BitmapSize SizeOf(GpBitmap* bitmap) {
  BitmapSize size;
  GdipGetImageWidth(bitmap, &size.width);
  GdipGetImageHeight(bitmap, &size.height);
  GdipGetImagePixelFormat(bitmap, &size.format);
  return size;
}

// A fully transparent bitmap of that size and format with the circle for
// progress on it; null when GDI+ makes none.
GpBitmapPtr MakeCircle(const BitmapSize& size, int32_t progress) {
  GpBitmap* made = nullptr;
  if (GdipCreateBitmapFromScan0(static_cast<INT>(size.width), static_cast<INT>(size.height), 0,
                                size.format, nullptr, &made) != Ok) {
    return nullptr;
  }
  GpBitmapPtr circle(made);
  GpGraphics* graphics = nullptr;
  if (GdipGetImageGraphicsContext(made, &graphics) == Ok) {
    GpGraphicsPtr owner(graphics);
    GdipGraphicsClear(graphics, 0x00000000);
  }
  DrawProgressCircle(made, progress);
  return circle;
}

}  // namespace

void FadeBitmap(GpBitmap* bitmap) {
  const BitmapSize size = SizeOf(bitmap);
  ScopedBitmapLock locked(bitmap,
                          GpRect(0, 0, static_cast<INT>(size.width), static_cast<INT>(size.height)),
                          ImageLockModeRead | ImageLockModeWrite, PixelFormat32bppARGB);
  if (!locked.IsLocked()) return;
  const BitmapData& data = locked.Data();
  BYTE* row = static_cast<BYTE*>(data.Scan0);
  for (UINT y = 0; y < data.Height; ++y, row += data.Stride) {
    BYTE* pixel = row;
    for (UINT x = 0; x < data.Width; ++x, pixel += 4) {
      // c x 0.25 + 191.25 is (c + 765) / 4, exact in integers.
      for (int channel = 0; channel < 3; ++channel) {
        pixel[channel] = static_cast<BYTE>((pixel[channel] + 765) / 4);
      }
    }
  }
}

std::wstring MakeIconKeyFromExtension(const std::wstring& path, bool large) {
  const size_t dot = path.rfind(L'.');
  std::wstring key = dot == std::wstring::npos ? std::wstring(L".") : path.substr(dot);
  key += large ? L'L' : L'S';
  return key;
}

std::wstring MakeIconKeyFromStatus(int32_t progress, bool large) {
  std::wstring key = std::to_wstring(progress);
  key += large ? L'L' : L'S';
  return key;
}

HICON ComposePlaceholderIcon(PlaceholderFacts& facts, bool large) {
  const ItemSyncStatus& status = facts.Status();
  const std::wstring& base = facts.BaseName();
  const std::wstring typeKey = MakeIconKeyFromExtension(base, large);

  // Held to the end, so that no bitmap found here is deleted while in use.
  // Once the unload dropped the cache, nothing is composed.
  IconCacheGuard guard;
  if (!guard.IsHeld()) return nullptr;
  GpBitmap* faded = IconCache::Find(typeKey);
  if (!faded) {
    GpBitmapPtr shellIcon = GetShellIconBitmap(base, large, status.isFolder);
    if (!shellIcon) return nullptr;
    FadeBitmap(shellIcon.get());
    faded = shellIcon.get();
    IconCache::Put(typeKey, std::move(shellIcon));
  }

  // Only an item without a transfer depends on its folder's record: Explorer
  // asks for every placeholder it shows, and the root search and record read
  // cost more than the rest of a cached composition.
  int32_t progress = status.progress;
  if (progress == -1) {
    if (facts.IsSelectiveFolder()) return IconFromBitmap(faded);
    progress = 0;
  }

  // The cached faded bitmap itself is never drawn on.
  const BitmapSize size = SizeOf(faded);
  GpBitmap* copyHandle = nullptr;
  if (GdipCloneBitmapAreaI(0, 0, static_cast<INT>(size.width), static_cast<INT>(size.height),
                           size.format, faded, &copyHandle) != Ok) {
    return nullptr;
  }
  GpBitmapPtr copy(copyHandle);

  const std::wstring circleKey = MakeIconKeyFromStatus(progress, large);
  GpBitmap* circle = IconCache::Find(circleKey);
  if (!circle) {
    GpBitmapPtr made = MakeCircle(size, progress);
    circle = made.get();
    IconCache::Put(circleKey, std::move(made));
  }
  if (circle) {
    GpGraphics* graphics = nullptr;
    if (GdipGetImageGraphicsContext(copy.get(), &graphics) == Ok) {
      GpGraphicsPtr owner(graphics);
      GdipDrawImageRectI(graphics, circle, 0, 0, static_cast<INT>(size.width),
                         static_cast<INT>(size.height));
    }
  }
  return IconFromBitmap(copy.get());
}
