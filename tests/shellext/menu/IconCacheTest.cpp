/*
 * Checks the shared icon cache: exact lookup by key, replacement, clearing, and its drop and
 * return around an unload. The cache is process-wide state, so the fixture holds IconCacheLock
 * through each of its tests and empties the cache before letting go. The unload test stands
 * outside the fixture because it takes the guard itself and sets up both lock and cache again at
 * its end.
 */
#include "shellext/menu/IconCache.h"

#include <gtest/gtest.h>

#include <memory>

#include "shellext/menu/GdiplusSession.h"
#include "sync/util/ScopedLock.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

GpBitmapPtr NewBitmap() {
  GpBitmap* bitmap = nullptr;
  // With no pixel pointer and a stride of 0, GDI+ allocates the pixels itself; if it fails, the
  // result is a null GpBitmapPtr.
  GdipCreateBitmapFromScan0(2, 2, 0, PixelFormat32bppARGB, nullptr, &bitmap);
  return GpBitmapPtr(bitmap);
}

class IconCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { lock_.reset(new ScopedLock(&IconCacheLock)); }
  void TearDown() override {
    // Runs while the lock is held and before gdiplus_ is destroyed, as freeing a bitmap needs GDI+
    // still running.
    IconCache::Clear();
    lock_.reset();
  }

  GdiplusUser gdiplus_;
  std::unique_ptr<ScopedLock> lock_;
};

TEST_F(IconCacheTest, FindsExactlyTheKeyThatWasPut) {
  EXPECT_EQ(IconCache::Size(), 0u);
  EXPECT_EQ(IconCache::Find(L".docxL"), nullptr);
  GpBitmapPtr large = NewBitmap();
  GpBitmap* stored = large.get();
  IconCache::Put(L".docxL", std::move(large));
  EXPECT_EQ(IconCache::Find(L".docxL"), stored);
  // Ordinal keys: other letter case, a prefix, the other size are others.
  EXPECT_EQ(IconCache::Find(L".DOCXL"), nullptr);
  EXPECT_EQ(IconCache::Find(L".docx"), nullptr);
  EXPECT_EQ(IconCache::Find(L".docxS"), nullptr);
  EXPECT_EQ(IconCache::Size(), 1u);
}

TEST_F(IconCacheTest, PutReplacesTheKeysBitmapAndIgnoresNull) {
  IconCache::Put(L"45S", NewBitmap());
  GpBitmapPtr second = NewBitmap();
  GpBitmap* replacement = second.get();
  IconCache::Put(L"45S", std::move(second));
  EXPECT_EQ(IconCache::Find(L"45S"), replacement);
  EXPECT_EQ(IconCache::Size(), 1u);
  IconCache::Put(L"45S", nullptr);
  // A null Put for a new key must not add an entry either: the size stays 1.
  IconCache::Put(L"50S", nullptr);
  EXPECT_EQ(IconCache::Find(L"45S"), replacement);
  EXPECT_EQ(IconCache::Size(), 1u);
}

TEST_F(IconCacheTest, ClearEmptiesTheCache) {
  IconCache::Put(L".txtS", NewBitmap());
  IconCache::Put(L"0S", NewBitmap());
  ASSERT_EQ(IconCache::Size(), 2u);
  IconCache::Clear();
  EXPECT_EQ(IconCache::Size(), 0u);
  EXPECT_EQ(IconCache::Find(L".txtS"), nullptr);
}

// After the unload dropped the cache nothing is held, found, stored or
// counted; made again, it is empty and guarded.
TEST(IconCacheUnloadTest, AfterTheUnloadTheCacheHoldsNothing) {
  GdiplusUser gdiplus;
  {
    IconCacheGuard guard;
    ASSERT_TRUE(guard.IsHeld());
    IconCache::Put(L"45S", NewBitmap());
  }
  DropIconCache();
  {
    IconCacheGuard guard;
    EXPECT_FALSE(guard.IsHeld());
    EXPECT_EQ(IconCache::Find(L"45S"), nullptr);
    IconCache::Put(L"0S", NewBitmap());
    IconCache::Clear();
    EXPECT_EQ(IconCache::Size(), 0u);
  }
  InitIconCacheLock();
  InitIconCache();
  IconCacheGuard guard;
  EXPECT_TRUE(guard.IsHeld());
  EXPECT_EQ(IconCache::Size(), 0u);
  EXPECT_EQ(IconCache::Find(L"45S"), nullptr);
}

}  // namespace
