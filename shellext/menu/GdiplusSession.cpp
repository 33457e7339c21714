#include "shellext/menu/GdiplusSession.h"

#include <gdiplus.h>

#include "sync/util/ScopedLock.h"

int32_t GdiplusUserCount = 0;
ULONG_PTR GdiplusToken = 0;

namespace {

// Explorer may create or release handler objects on two threads at once.
SRWLOCK GdiplusUserLock = SRWLOCK_INIT;

// Whether GdiplusToken came from a successful start-up; a token that was
// never issued must not be handed to the shut-down.
bool gdiplusStarted = false;

}  // namespace

void AcquireGdiplus() {
  ScopedExclusiveLock guard(&GdiplusUserLock);
  if (GdiplusUserCount == 0) {
    Gdiplus::GdiplusStartupInput input;  // version 1, no callback, defaults
    // A failed start-up is not reported: later GDI+ calls fail and their
    // callers go without the bitmaps.
    gdiplusStarted = Gdiplus::GdiplusStartup(&GdiplusToken, &input, nullptr) == Gdiplus::Ok;
  }
  ++GdiplusUserCount;
}

void ReleaseGdiplus() {
  ScopedExclusiveLock guard(&GdiplusUserLock);
  // An unmatched release must not drive the count below zero: the next
  // acquire would then skip the start-up.
  if (GdiplusUserCount <= 0) return;
  if (--GdiplusUserCount == 0 && gdiplusStarted) {
    Gdiplus::GdiplusShutdown(GdiplusToken);
    gdiplusStarted = false;
    GdiplusToken = 0;
  }
}
