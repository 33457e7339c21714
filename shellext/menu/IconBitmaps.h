// Conversions between Win32 icons and 32-bit ARGB GDI+ bitmaps that keep the
// icons' per-pixel alpha. GDI+ must be running (AcquireGdiplus).
#pragma once

#include "sync/core/StdAfx.h"

#include <gdiplus.h>

// A new PixelFormat32bppARGB bitmap with the icon's pixels and alpha, owned
// by the caller (GdipDisposeImage); the icon stays the caller's. Null when
// the icon is null or invalid or GDI+ cannot make the bitmap.
Gdiplus::GpBitmap* BitmapFromIcon(HICON icon);

// A new icon (owned by the caller, DestroyIcon) showing the bitmap upright
// with its alpha; a bitmap in any format other than 32bppARGB gives a white
// icon of its size. NULL for a null bitmap; the bitmap is not changed.
HICON IconFromBitmap(Gdiplus::GpBitmap* bitmap);
