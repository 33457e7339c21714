/*
 * Draws a progress ring straight onto the caller's bitmap: a translucent disc, a grey ring over
 * it, then a coloured arc along the same ring. All measures scale with the bitmap, and a brush or
 * pen that cannot be made costs only its own layer.
 */
#include "shellext/menu/ProgressCircle.h"

#include "shellext/common/Logger.h"
#include "sync/util/GdiOwners.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

constexpr ARGB kDiscColour = 0x96FFFFFF;  // white, alpha 150
constexpr ARGB kRingColour = 0xFFB3B3B3;
constexpr ARGB kArcColour = 0xFF00C3FF;
// The top of the circle is -90, so the arc starts two degrees before it.
constexpr REAL kArcStart = -92.0f;  // degrees, clockwise from the right

// The sizes are single-precision products truncated toward zero.
INT Scaled(UINT size, REAL factor) { return static_cast<INT>(static_cast<REAL>(size) * factor); }

}  // namespace

void DrawProgressCircle(GpBitmap* bitmap, int32_t progress) {
  // Zero passes: it draws the disc and ring with a sweep of 0.
  if (!bitmap || progress < 0) return;
  UINT width = 0, height = 0;
  GdipGetImageWidth(bitmap, &width);
  GdipGetImageHeight(bitmap, &height);
  Log(L"Drawing circle with %d status", progress);

  GpGraphics* graphicsHandle = nullptr;
  if (GdipGetImageGraphicsContext(bitmap, &graphicsHandle) != Ok) return;
  GpGraphicsPtr graphics(graphicsHandle);

  // At 256 by 256 the disc starts at 35 and is 179 across, the ring starts at 53 and is 143
  // across, and the pens are 16 and 24 wide.
  const INT discAt = Scaled(width, 0.14f);
  const INT discSize = Scaled(height, 0.7f);
  const INT ringAt = Scaled(width, 0.21f);
  const INT ringSize = Scaled(height, 0.56f);
  const REAL ringWidth = static_cast<REAL>(Scaled(height, 0.0625f));
  const REAL arcWidth = 1.5f * ringWidth;
  // A progress of 25 gives a sweep of 90 degrees.
  const REAL sweep = static_cast<REAL>(progress) / 100.0f * 360.0f;

  // No smoothing or pixel-offset settings: GDI+'s defaults draw aliased.
  GpSolidFill* discBrush = nullptr;
  GdipCreateSolidFill(kDiscColour, &discBrush);
  GpBrushPtr disc(discBrush);
  GpPen* ringPen = nullptr;
  GdipCreatePen1(kRingColour, ringWidth, UnitWorld, &ringPen);
  GpPenPtr ring(ringPen);
  GpPen* arcPen = nullptr;
  GdipCreatePen1(kArcColour, arcWidth, UnitWorld, &arcPen);
  GpPenPtr arc(arcPen);

  if (disc) GdipFillEllipseI(graphics.get(), disc.get(), discAt, discAt, discSize, discSize);
  if (ring) GdipDrawEllipseI(graphics.get(), ring.get(), ringAt, ringAt, ringSize, ringSize);
  if (arc) {
    GdipDrawArcI(graphics.get(), arc.get(), ringAt, ringAt, ringSize, ringSize, kArcStart, sweep);
  }
}
