/*
 * Makes one alpha bitmap per menu picture by taking an icon, from disk or from the module's
 * resources, and redrawing it through GDI+ at the check-mark size. LoadMenuBitmaps drives the
 * work: it finds the module once, then loads and converts each index by itself, so one failure
 * leaves one null entry and the rest go on. The owner types release the intermediate objects on
 * each early return.
 */
#include "shellext/menu/MenuBitmaps.h"

#include <string>

#include "shellext/common/ModuleGlobals.h"
#include "shellext/menu/IconBitmaps.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

// This array and the next are parallel: index 1 means menu_remove.ico on disk and resource 108 in
// the module, so both must be reordered together.
const wchar_t* const MenuBitmapFileNames[kMenuBitmapCount] = {
    L"menu_sync.ico", L"menu_remove.ico", L"menu_destroy.ico", L"menu_stop.ico"};
const int MenuBitmapResourceIds[kMenuBitmapCount] = {110, 108, 109, 107};

HMODULE GetThisModuleHandle() {
  HMODULE module = nullptr;
  // The function's own address identifies the module, so no file name is needed; as the count is
  // unchanged, the handle must not be freed.
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&GetThisModuleHandle), &module)) {
    return nullptr;
  }
  return module;
}

namespace {

// The icon file beside the DLL replaces the built-in one.
UniqueIcon LoadMenuIcon(HMODULE module, int index, int cx, int cy) {
  const size_t separator = ModulePath.rfind(L'\\');
  const std::wstring folder =
      separator == std::wstring::npos ? ModulePath : ModulePath.substr(0, separator);
  const std::wstring path = folder + L"\\" + MenuBitmapFileNames[index];
  UniqueIcon icon(
      static_cast<HICON>(LoadImageW(nullptr, path.c_str(), IMAGE_ICON, cx, cy, LR_LOADFROMFILE)));
  if (icon) return icon;
  return UniqueIcon(static_cast<HICON>(
      LoadImageW(module, MAKEINTRESOURCEW(MenuBitmapResourceIds[index]), IMAGE_ICON, cx, cy, 0)));
}

// The icon drawn at exactly cx by cy, so that the menu need not scale it.
UniqueBitmap MakeMenuBitmap(HICON icon, int cx, int cy) {
  GpBitmapPtr source(BitmapFromIcon(icon));
  if (!source) return nullptr;
  PixelFormat format = PixelFormat32bppARGB;
  // If this call fails, the format keeps the 32-bit ARGB value set above.
  GdipGetImagePixelFormat(source.get(), &format);
  GpBitmap* sized = nullptr;
  if (GdipCreateBitmapFromScan0(cx, cy, 0, format, nullptr, &sized) != Ok) return nullptr;
  GpBitmapPtr target(sized);
  {
    // The inner block ends the graphics object's life before the finished picture is converted.
    GpGraphics* graphics = nullptr;
    if (GdipGetImageGraphicsContext(sized, &graphics) != Ok) return nullptr;
    GpGraphicsPtr owner(graphics);
    GdipDrawImageRectI(graphics, source.get(), 0, 0, cx, cy);
  }
  HBITMAP bitmap = nullptr;
  // Transparent black behind the picture: the menu shows it with its alpha.
  if (GdipCreateHBITMAPFromBitmap(sized, &bitmap, 0) != Ok) return nullptr;
  return UniqueBitmap(bitmap);
}

}  // namespace

std::vector<UniqueBitmap> LoadMenuBitmaps() {
  std::vector<UniqueBitmap> bitmaps(kMenuBitmapCount);
  const int cx = GetSystemMetrics(SM_CXMENUCHECK);
  const int cy = GetSystemMetrics(SM_CYMENUCHECK);
  const HMODULE module = GetThisModuleHandle();
  if (!module) return bitmaps;
  for (int i = 0; i < kMenuBitmapCount; ++i) {
    UniqueIcon icon = LoadMenuIcon(module, i, cx, cy);
    if (icon) bitmaps[i] = MakeMenuBitmap(icon.get(), cx, cy);
  }
  return bitmaps;
}
