// Keeps GDI+ running in the process while any handler object of the menu
// extension lives: the first user starts it, the last one shuts it down.
#pragma once

#include "sync/core/StdAfx.h"

#include <cstdint>

// Number of live objects that use GDI+ (process-wide, 0 at load).
extern int32_t GdiplusUserCount;
// Token of the running GDI+ session, kept for the matching shut-down.
extern ULONG_PTR GdiplusToken;

// Called once by each handler constructor: starts GDI+ for the first user.
void AcquireGdiplus();
// Called once by each handler destructor: shuts GDI+ down after the last
// user. A release without a matching acquire changes nothing.
void ReleaseGdiplus();

// One user of GDI+ for the owner's life: AcquireGdiplus on construction,
// ReleaseGdiplus on destruction, so that an object whose construction fails
// after this member was built gives its use back.
class GdiplusUser {
 public:
  GdiplusUser() { AcquireGdiplus(); }
  ~GdiplusUser() { ReleaseGdiplus(); }

  GdiplusUser(const GdiplusUser&) = delete;
  GdiplusUser& operator=(const GdiplusUser&) = delete;
};
