/*
 * Gets the shell's icon for a path as a GDI+ bitmap. GetShellIconBitmap picks one of three
 * sources: the stock folder icon, the system's jumbo image list or the small icon from
 * SHGetFileInfoW. Each source ends in BitmapOfIcon, which takes over the icon handle and lets it
 * go after the conversion. A failing step yields a null pointer, with no fallback to another
 * source.
 */
#include "shellext/menu/ShellIconBitmap.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>
// Defines IID_IImageList in this file.
#include <initguid.h>
#include <commoncontrols.h>

#include <memory>

#include "shellext/menu/IconBitmaps.h"
#include "sync/util/UniqueHandle.h"

namespace {

// Systems before Windows XP SP1 export SHGetImageList by its ordinal alone;
// the ordinal finds it on every system.
constexpr WORD kSHGetImageListOrdinal = 727;
using SHGetImageListFunction = HRESULT(WINAPI*)(int, REFIID, void**);

SHGetImageListFunction BindSHGetImageList() {
  HMODULE shell32 = GetModuleHandleW(L"shell32.dll");
  if (!shell32) return nullptr;
  return reinterpret_cast<SHGetImageListFunction>(
      reinterpret_cast<void*>(GetProcAddress(shell32, MAKEINTRESOURCEA(kSHGetImageListOrdinal))));
}

struct ImageListReleaser {
  void operator()(IImageList* list) const {
    if (list) list->Release();
  }
};
using ImageListPtr = std::unique_ptr<IImageList, ImageListReleaser>;

GpBitmapPtr BitmapOfIcon(HICON handle) {
  UniqueIcon icon(handle);
  if (!icon) return nullptr;
  return GpBitmapPtr(BitmapFromIcon(icon.get()));
}

// The stock folder icon at 256 x 256: the system's jumbo list of Windows
// 6.0 and 6.1 scales the folder up from a smaller image.
GpBitmapPtr StockFolderBitmap() {
  SHSTOCKICONINFO info = {};
  info.cbSize = sizeof(info);
  if (FAILED(SHGetStockIconInfo(SIID_FOLDER, SHGSI_ICONLOCATION, &info))) return nullptr;
  // LoadImageW without LR_SHARED makes an icon of its own, which stays valid once the module is
  // freed.
  UniqueModule module(LoadLibraryW(info.szPath));
  if (!module) return nullptr;
  // A negative index is the negated resource number.
  HANDLE icon = LoadImageW(module.Get(), MAKEINTRESOURCEW(-info.iIcon), IMAGE_ICON, 256, 256,
                           LR_DEFAULTCOLOR);
  return BitmapOfIcon(static_cast<HICON>(icon));
}

GpBitmapPtr JumboBitmap(const std::wstring& path, DWORD attributes) {
  SHFILEINFOW info = {};
  // SHGFI_USEFILEATTRIBUTES judges by name and attributes alone, so the file need not exist. Only
  // an index comes back, no icon to destroy.
  if (!SHGetFileInfoW(path.c_str(), attributes, &info, sizeof(info),
                      SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES)) {
    return nullptr;
  }
  // Looked up once per process; a null result is kept as well.
  static const SHGetImageListFunction getImageList = BindSHGetImageList();
  if (!getImageList) return nullptr;
  IImageList* listHandle = nullptr;
  if (FAILED(getImageList(SHIL_JUMBO, IID_IImageList, reinterpret_cast<void**>(&listHandle)))) {
    return nullptr;
  }
  ImageListPtr list(listHandle);
  if (!list) return nullptr;
  HICON icon = nullptr;
  // The index from SHGetFileInfoW is valid in each of the system's image lists, whatever their
  // icon size.
  if (FAILED(list->GetIcon(info.iIcon, ILD_NORMAL, &icon))) return nullptr;
  return BitmapOfIcon(icon);
}

}  // namespace

bool IsWindowsVersionOrGreater(int minor) {
  OSVERSIONINFOEXW version = {};
  version.dwOSVersionInfoSize = sizeof(version);
  version.dwMajorVersion = 6;
  version.dwMinorVersion = static_cast<DWORD>(minor);
  version.wServicePackMajor = 0;
  // The parts are compared in order, major first, so 10.0 counts as later than 6.2 although its
  // minor number is smaller.
  const DWORDLONG condition = VerSetConditionMask(
      VerSetConditionMask(VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL),
                          VER_MINORVERSION, VER_GREATER_EQUAL),
      VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
  return VerifyVersionInfoW(&version, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR,
                            condition) != FALSE;
}

GpBitmapPtr GetShellIconBitmap(const std::wstring& path, bool large, bool isFolder) {
  const DWORD attributes = isFolder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  // True for 6.0 and 6.1 only: 6.1 passes the test for 0 and fails the one for 2, while 10.0
  // passes both and uses the jumbo list.
  if (large && isFolder && IsWindowsVersionOrGreater(0) && !IsWindowsVersionOrGreater(2)) {
    return StockFolderBitmap();
  }
  if (large) return JumboBitmap(path, attributes);
  SHFILEINFOW info = {};
  if (!SHGetFileInfoW(path.c_str(), attributes, &info, sizeof(info),
                      SHGFI_ICON | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES)) {
    return nullptr;
  }
  // SHGFI_ICON makes an icon that the caller must destroy, unlike the index query in JumboBitmap.
  return BitmapOfIcon(info.hIcon);
}
