// Owners of GDI and GDI+ objects: each is released by its owner's end, on
// every path. The GDI+ ones call the flat API, so the program links gdiplus
// only where it uses them.
#pragma once

#include "sync/core/StdAfx.h"

#include <gdiplus.h>

#include <memory>
#include <type_traits>
#include <utility>

// Frees a non-null object with Free (its result is dropped).
template <auto Free>
struct CallFree {
  template <class T>
  void operator()(T* object) const {
    if (object) Free(object);
  }
};

// A GDI object (bitmap, pen, brush...) deleted with DeleteObject.
template <class T>
using UniqueGdiObject = std::unique_ptr<std::remove_pointer_t<T>, CallFree<&DeleteObject>>;
using UniqueBitmap = UniqueGdiObject<HBITMAP>;
// An icon destroyed with DestroyIcon.
using UniqueIcon = std::unique_ptr<std::remove_pointer_t<HICON>, CallFree<&DestroyIcon>>;
// A memory DC of CreateCompatibleDC, deleted with DeleteDC.
using UniqueMemoryDc = std::unique_ptr<std::remove_pointer_t<HDC>, CallFree<&DeleteDC>>;

// The screen's DC for the scope: GetDC(nullptr), released with ReleaseDC.
class ScreenDc {
 public:
  ScreenDc() : dc_(GetDC(nullptr)) {}
  ~ScreenDc() {
    if (dc_) ReleaseDC(nullptr, dc_);
  }
  ScreenDc(const ScreenDc&) = delete;
  ScreenDc& operator=(const ScreenDc&) = delete;

  HDC Get() const { return dc_; }

 private:
  HDC dc_;
};

// An object selected into a DC for the scope; the previous one comes back.
class ScopedSelectObject {
 public:
  ScopedSelectObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  ~ScopedSelectObject() {
    if (previous_ && previous_ != HGDI_ERROR) SelectObject(dc_, previous_);
  }
  ScopedSelectObject(const ScopedSelectObject&) = delete;
  ScopedSelectObject& operator=(const ScopedSelectObject&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// GDI+ images (bitmaps), graphics, pens and brushes of the flat API.
using GpBitmapPtr =
    std::unique_ptr<Gdiplus::GpBitmap, CallFree<&Gdiplus::DllExports::GdipDisposeImage>>;
using GpGraphicsPtr =
    std::unique_ptr<Gdiplus::GpGraphics, CallFree<&Gdiplus::DllExports::GdipDeleteGraphics>>;
using GpPenPtr = std::unique_ptr<Gdiplus::GpPen, CallFree<&Gdiplus::DllExports::GdipDeletePen>>;
using GpBrushPtr =
    std::unique_ptr<Gdiplus::GpBrush, CallFree<&Gdiplus::DllExports::GdipDeleteBrush>>;

// Pixels of a GDI+ bitmap locked for the scope (GdipBitmapLockBits); the
// unlock happens only when the lock succeeded.
class ScopedBitmapLock {
 public:
  ScopedBitmapLock(Gdiplus::GpBitmap* bitmap, const Gdiplus::GpRect& area, UINT mode,
                   Gdiplus::PixelFormat format)
      : bitmap_(bitmap) {
    locked_ = bitmap && Gdiplus::DllExports::GdipBitmapLockBits(bitmap, &area, mode, format,
                                                                &data_) == Gdiplus::Ok;
  }
  ~ScopedBitmapLock() {
    if (locked_) Gdiplus::DllExports::GdipBitmapUnlockBits(bitmap_, &data_);
  }
  ScopedBitmapLock(const ScopedBitmapLock&) = delete;
  ScopedBitmapLock& operator=(const ScopedBitmapLock&) = delete;

  bool IsLocked() const { return locked_; }
  const Gdiplus::BitmapData& Data() const { return data_; }

 private:
  Gdiplus::GpBitmap* bitmap_;
  Gdiplus::BitmapData data_ = {};
  bool locked_ = false;
};
