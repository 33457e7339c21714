#include "shellext/menu/GdiplusSession.h"

#include <gdiplus.h>

#include <mutex>

int32_t GdiplusUserCount = 0;
ULONG_PTR GdiplusToken = 0;

namespace {

// Explorer may create or release handler objects on two threads at once.
std::mutex& GdiplusUserLock() {
  static std::mutex lock;
  return lock;
}

// Whether GdiplusToken came from a successful start-up; a token that was
// never issued must not be handed to the shut-down.
bool gdiplusStarted = false;

}  // namespace

void AcquireGdiplus() {
  std::lock_guard<std::mutex> guard(GdiplusUserLock());
  if (GdiplusUserCount == 0) {
    Gdiplus::GdiplusStartupInput input;  // version 1, no callback, defaults
    // A failed start-up is not reported: later GDI+ calls fail and their
    // callers go without the bitmaps.
    gdiplusStarted = Gdiplus::GdiplusStartup(&GdiplusToken, &input, nullptr) == Gdiplus::Ok;
  }
  ++GdiplusUserCount;
}

void ReleaseGdiplus() {
  std::lock_guard<std::mutex> guard(GdiplusUserLock());
  // An unmatched release must not drive the count below zero: the next
  // acquire would then skip the start-up.
  if (GdiplusUserCount <= 0) return;
  if (--GdiplusUserCount == 0 && gdiplusStarted) {
    Gdiplus::GdiplusShutdown(GdiplusToken);
    gdiplusStarted = false;
    GdiplusToken = 0;
  }
}
