// Times the placeholder icon composition as the icon handler runs it, for
// the small (system small size) and the large (256-pixel) icon of a
// placeholder with a transfer at 45 percent in a sync folder 8 levels deep:
// - cached: a composition whose type and circle entries are in the cache,
//   against the work it cannot avoid: the status read (the item's streams;
//   the sync root's folder record matters only to an item without a
//   transfer), one copy of the faded bitmap, one draw of the circle over it
//   and one icon conversion; with the ratio and the part of that work the
//   status read takes;
// - first: the first composition of the type (the cache emptied before each
//   one, as the end of any icon object does): the shell's icon, the fade
//   and the circle on top of the cached path's work.
//
// Usage: PlaceholderIconBench [rounds] [iterations]   (best round shown)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/BenchClock.h"
#include "shellext/common/FolderTypeInfo.h"
#include "shellext/common/ItemSyncStatus.h"
#include "shellext/common/SyncFolderRoot.h"
#include "shellext/menu/GdiplusSession.h"
#include "shellext/menu/IconBitmaps.h"
#include "shellext/menu/IconCache.h"
#include "shellext/menu/PlaceholderIcon.h"
#include "sync/util/GdiOwners.h"
#include "sync/util/ScopedLock.h"
#include "tests/support/ScratchFolder.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

constexpr int kRootDepth = 8;

volatile size_t sink = 0;

void ClearCache() {
  ScopedLock lock(&IconCacheLock);
  IconCache::Clear();
}

GpBitmap* CacheEntry(const std::wstring& key) {
  ScopedLock lock(&IconCacheLock);
  return IconCache::Find(key);
}

// The work a composition from cached entries cannot avoid, done with the
// cached bitmaps themselves.
void UnavoidableWork(const std::wstring& path, const std::wstring& base, GpBitmap* faded,
                     GpBitmap* circle) {
  const ItemSyncStatus status = ReadItemSyncStatus(path);
  FolderTypeInfo record;
  if (status.progress == -1) ReadFolderType(FindSyncFolderRoot(base), record);
  UINT width = 0, height = 0;
  GdipGetImageWidth(faded, &width);
  GdipGetImageHeight(faded, &height);
  GpBitmap* copy = nullptr;
  GdipCloneBitmapAreaI(0, 0, static_cast<INT>(width), static_cast<INT>(height),
                       PixelFormat32bppARGB, faded, &copy);
  GpBitmapPtr copyOwner(copy);
  GpGraphics* graphics = nullptr;
  if (GdipGetImageGraphicsContext(copy, &graphics) == Ok) {
    GpGraphicsPtr graphicsOwner(graphics);
    GdipDrawImageRectI(graphics, circle, 0, 0, static_cast<INT>(width), static_cast<INT>(height));
  }
  UniqueIcon icon(IconFromBitmap(copy));
  sink += static_cast<size_t>(status.progress) + record.mode + (icon ? 1 : 0);
}

template <class Work>
double BestOf(int rounds, int iterations, Work work) {
  double best = 1e30;
  for (int round = 0; round <= rounds; ++round) {
    const double start = Now();
    for (int i = 0; i < iterations; ++i) work();
    const double elapsed = (Now() - start) / iterations;
    if (round > 0 && elapsed < best) best = elapsed;  // round 0 warms up
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  const int iterations = argc > 2 ? std::atoi(argv[2]) : 200;

  ScratchFolder scratch;
  std::wstring root = scratch.path();
  for (int level = 1; level < kRootDepth; ++level) root += L"\\level" + std::to_wstring(level);
  const std::wstring base = root + L"\\items\\report.docx";
  const std::wstring path = base + L".tvls";
  if (!ScratchFolder::WriteBytes(root + L"\\.sync\\ID", "id") ||
      !ScratchFolder::WriteBytes(root + L"\\.sync\\FolderType", "d4:modei0e4:typei2ee") ||
      !ScratchFolder::WriteBytes(path, "") ||
      !ScratchFolder::WriteBytes(path + L":com.talvero.Vove", "d10:qms_statusi45ee")) {
    std::fprintf(stderr, "cannot build the sync folder\n");
    return 1;
  }

  GdiplusUser gdiplus;
  std::printf("placeholder %ls, best of %d rounds of %d\n", path.c_str(), rounds, iterations);
  std::printf("%-6s %14s %14s %7s %14s %14s\n", "icon", "cached", "unavoidable", "ratio",
              "status read", "first");
  int failures = 0;
  for (bool large : {false, true}) {
    ClearCache();
    UniqueIcon warm(ComposePlaceholderIcon(path, large));
    GpBitmap* faded = CacheEntry(MakeIconKeyFromExtension(base, large));
    GpBitmap* circle = CacheEntry(MakeIconKeyFromStatus(45, large));
    if (!warm || !faded || !circle) {
      std::fprintf(stderr, "no composition\n");
      ++failures;
      continue;
    }
    const double cached = BestOf(rounds, iterations, [&] {
      UniqueIcon icon(ComposePlaceholderIcon(path, large));
      sink += icon ? 1 : 0;
    });
    const double bare =
        BestOf(rounds, iterations, [&] { UnavoidableWork(path, base, faded, circle); });
    const double reads = BestOf(rounds, iterations, [&] {
      sink += static_cast<size_t>(ReadItemSyncStatus(path).progress);
    });
    const double first = BestOf(rounds, iterations / 4 + 1, [&] {
      ClearCache();
      UniqueIcon icon(ComposePlaceholderIcon(path, large));
      sink += icon ? 1 : 0;
    });
    std::printf("%-6s %11.1f us %11.1f us %7.2f %11.1f us %11.1f us\n", large ? "large" : "small",
                cached * 1e6, bare * 1e6, cached / bare, reads * 1e6, first * 1e6);
  }
  ClearCache();
  return failures ? 1 : 0;
}
