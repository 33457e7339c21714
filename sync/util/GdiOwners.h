// Owners of GDI and GDI+ objects: each is released by its owner's end, on
// every path. The GDI+ ones call the flat API, so the program links gdiplus
// only where it uses them.
#pragma once

#include "sync/core/StdAfx.h"

#include <gdiplus.h>

#include <memory>
#include <type_traits>
#include <utility>

// A GDI object (bitmap, pen, brush...) deleted with DeleteObject.
template <class T>
struct GdiObjectDeleter {
  using pointer = T;
  void operator()(T object) const {
    if (object) DeleteObject(object);
  }
};
template <class T>
using UniqueGdiObject = std::unique_ptr<std::remove_pointer_t<T>, GdiObjectDeleter<T>>;
using UniqueBitmap = UniqueGdiObject<HBITMAP>;

// An icon destroyed with DestroyIcon.
struct IconDeleter {
  void operator()(HICON icon) const {
    if (icon) DestroyIcon(icon);
  }
};
using UniqueIcon = std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter>;

// A memory DC of CreateCompatibleDC, deleted with DeleteDC.
struct MemoryDcDeleter {
  void operator()(HDC dc) const {
    if (dc) DeleteDC(dc);
  }
};
using UniqueMemoryDc = std::unique_ptr<std::remove_pointer_t<HDC>, MemoryDcDeleter>;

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
struct GpImageDeleter {
  void operator()(Gdiplus::GpImage* image) const {
    if (image) Gdiplus::DllExports::GdipDisposeImage(image);
  }
};
using GpBitmapPtr = std::unique_ptr<Gdiplus::GpBitmap, GpImageDeleter>;

struct GpGraphicsDeleter {
  void operator()(Gdiplus::GpGraphics* graphics) const {
    if (graphics) Gdiplus::DllExports::GdipDeleteGraphics(graphics);
  }
};
using GpGraphicsPtr = std::unique_ptr<Gdiplus::GpGraphics, GpGraphicsDeleter>;

struct GpPenDeleter {
  void operator()(Gdiplus::GpPen* pen) const {
    if (pen) Gdiplus::DllExports::GdipDeletePen(pen);
  }
};
using GpPenPtr = std::unique_ptr<Gdiplus::GpPen, GpPenDeleter>;

struct GpBrushDeleter {
  void operator()(Gdiplus::GpBrush* brush) const {
    if (brush) Gdiplus::DllExports::GdipDeleteBrush(brush);
  }
};
using GpBrushPtr = std::unique_ptr<Gdiplus::GpBrush, GpBrushDeleter>;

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
