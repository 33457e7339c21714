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
//   and the circle on top of the cached path's work;
// - idle: a placeholder with no transfer beside it, both sizes in one
//   Extract of an icon object (the empty circle: its folder is no
//   selective-sync one), against one status read, one root search, one
//   folder record read and the cached composition of each size.
//
// Each figure is the median of the rounds, which alternate the product with
// its baseline.
//
// Usage: PlaceholderIconBench [rounds] [iterations]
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
#include "shellext/menu/ShellFileIcon.h"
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

// A copy of the faded bitmap with the circle drawn over it, as an icon.
bool DrawnIcon(GpBitmap* faded, GpBitmap* circle) {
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
  return icon != nullptr;
}

// The work a composition from cached entries cannot avoid, done with the
// cached bitmaps themselves.
void UnavoidableWork(const std::wstring& path, const std::wstring& base, GpBitmap* faded,
                     GpBitmap* circle) {
  const ItemSyncStatus status = ReadItemSyncStatus(path);
  FolderTypeInfo record;
  if (status.progress == -1) ReadFolderType(FindSyncFolderRoot(base), record);
  sink += static_cast<size_t>(status.progress) + record.mode + DrawnIcon(faded, circle);
}

// The same for an item without a transfer, both sizes at once: its status
// and its folder's record serve both.
void IdleUnavoidableWork(const std::wstring& path, const std::wstring& base,
                         GpBitmap* const faded[2], GpBitmap* const circle[2]) {
  const ItemSyncStatus status = ReadItemSyncStatus(path);
  FolderTypeInfo record;
  ReadFolderType(FindSyncFolderRoot(base), record);
  sink += static_cast<size_t>(status.progress) + record.mode;
  for (int size = 0; size < 2; ++size) sink += DrawnIcon(faded[size], circle[size]);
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
  const std::wstring idleBase = root + L"\\items\\idle.docx";
  const std::wstring idlePath = idleBase + L".tvls";
  if (!ScratchFolder::WriteBytes(root + L"\\.sync\\ID", "id") ||
      !ScratchFolder::WriteBytes(idlePath, "") ||
      !ScratchFolder::WriteBytes(idlePath + L":com.talvero.Vove", "d10:qms_statusi-1ee") ||
      !ScratchFolder::WriteBytes(root + L"\\.sync\\FolderType", "d4:modei0e4:typei2ee") ||
      !ScratchFolder::WriteBytes(path, "") ||
      !ScratchFolder::WriteBytes(path + L":com.talvero.Vove", "d10:qms_statusi45ee")) {
    std::fprintf(stderr, "cannot build the sync folder\n");
    return 1;
  }

  GdiplusUser gdiplus;
  std::printf("placeholder %ls, median of %d rounds of %d\n", path.c_str(), rounds, iterations);
  std::printf("%-6s %14s %14s %7s %14s %14s\n", "icon", "cached", "unavoidable", "ratio",
              "status read", "first");
  int failures = 0;
  for (bool large : {false, true}) {
    ClearCache();
    PlaceholderFacts warmFacts(path);
    UniqueIcon warm(ComposePlaceholderIcon(warmFacts, large));
    GpBitmap* faded = CacheEntry(MakeIconKeyFromExtension(base, large));
    GpBitmap* circle = CacheEntry(MakeIconKeyFromStatus(45, large));
    if (!warm || !faded || !circle) {
      std::fprintf(stderr, "no composition\n");
      ++failures;
      continue;
    }
    const auto compose = [&] {
      PlaceholderFacts facts(path);
      UniqueIcon icon(ComposePlaceholderIcon(facts, large));
      sink += icon ? 1 : 0;
    };
    const RoundFigures cached = AlternatingRounds(
        rounds, {[&](int) { return PerCall(iterations, compose); },
                 [&](int) {
                   return PerCall(iterations, [&] { UnavoidableWork(path, base, faded, circle); });
                 },
                 [&](int) {
                   return PerCall(iterations, [&] {
                     sink += static_cast<size_t>(ReadItemSyncStatus(path).progress);
                   });
                 }});
    // Only after the figures above: the baseline draws with the cache's
    // entries, which emptying it frees.
    const double first = AlternatingRounds(rounds, {[&](int) {
                                             return PerCall(iterations / 4 + 1, [&] {
                                               ClearCache();
                                               compose();
                                             });
                                           }})
                             .medians[0];
    std::printf("%-6s %11.1f us %11.1f us %7.2f %11.1f us %11.1f us\n", large ? "large" : "small",
                cached.medians[0] * 1e6, cached.medians[1] * 1e6, cached.ratio,
                cached.medians[2] * 1e6, first * 1e6);
  }

  // Both sizes in one Extract, as Explorer asks for them.
  ShellFileIcon* object = new ShellFileIcon();
  object->AddRef();
  IExtractIconW* extract = object;
  HICON icons[2] = {};
  const UINT sizes = MAKELONG(32, 16);
  if (object->Load(idlePath.c_str(), 0) != S_OK ||
      extract->Extract(nullptr, 0, &icons[1], &icons[0], sizes) != S_OK) {
    std::fprintf(stderr, "no idle composition\n");
    ++failures;
  } else {
    DestroyIcon(icons[0]);
    DestroyIcon(icons[1]);
    GpBitmap* const faded[2] = {CacheEntry(MakeIconKeyFromExtension(idleBase, false)),
                                CacheEntry(MakeIconKeyFromExtension(idleBase, true))};
    GpBitmap* const circle[2] = {CacheEntry(MakeIconKeyFromStatus(0, false)),
                                 CacheEntry(MakeIconKeyFromStatus(0, true))};
    if (!faded[0] || !faded[1] || !circle[0] || !circle[1]) {
      std::fprintf(stderr, "the idle composition cached no empty circle\n");
      ++failures;
    } else {
      const RoundFigures idle = AlternatingRounds(
          rounds,
          {[&](int) {
             return PerCall(iterations, [&] {
               HICON large = nullptr, small = nullptr;
               extract->Extract(nullptr, 0, &large, &small, sizes);
               sink += (large ? 1 : 0) + (small ? 1 : 0);
               DestroyIcon(large);
               DestroyIcon(small);
             });
           },
           [&](int) {
             return PerCall(iterations,
                            [&] { IdleUnavoidableWork(idlePath, idleBase, faded, circle); });
           },
           [&](int) {
             return PerCall(iterations, [&] {
               FolderTypeInfo record;
               ReadFolderType(FindSyncFolderRoot(idleBase), record);
               sink += static_cast<size_t>(ReadItemSyncStatus(idlePath).progress) + record.mode;
             });
           }});
      std::printf("\nidle placeholder, both sizes in one Extract:\n");
      std::printf("%14s %14s %7s %14s\n", "Extract", "unavoidable", "ratio", "reads");
      std::printf("%11.1f us %11.1f us %7.2f %11.1f us\n", idle.medians[0] * 1e6,
                  idle.medians[1] * 1e6, idle.ratio, idle.medians[2] * 1e6);
      std::printf(
          "(unavoidable: one status read, one root search, one record read and both\n"
          "cached compositions; reads: the first three alone)\n");
    }
  }
  extract->Release();  // empties the cache
  ClearCache();
  return failures ? 1 : 0;
}
