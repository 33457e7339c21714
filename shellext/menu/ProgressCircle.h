// The download-progress circle of a placeholder icon: a translucent white
// disc, a grey ring and a blue arc from the top that grows clockwise with
// the progress, all sized from the bitmap's own width and height.
#pragma once

#include "sync/core/StdAfx.h"

#include <gdiplus.h>

#include <cstdint>

// Draws the circle for progress (0 to 100 percent) onto bitmap and logs
// "Drawing circle with %d status". A null bitmap or a negative progress
// draws and logs nothing. GDI+ failures leave the bitmap as it was; nothing
// is reported.
void DrawProgressCircle(Gdiplus::GpBitmap* bitmap, int32_t progress);
