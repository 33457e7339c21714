// The icon handler of placeholder files: Explorer creates it, gives it the
// file's path (IPersistFile::Load), asks where the icon comes from
// (IExtractIconW::GetIconLocation) and has it make the icons (Extract). The
// drawing is ComposePlaceholderIcon's. While an object lives it is a user of
// GDI+; its end empties the whole process-wide IconCache (entries made for
// other files too) before it gives that use up.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <shlobj.h>

#include <string>

#include "shellext/common/RefCounter.h"
#include "shellext/menu/GdiplusSession.h"

class ShellFileIcon : public IPersistFile, public IExtractIconW, public RefCounter {
 public:
  ShellFileIcon() = default;
  // Empties the IconCache under its lock (nothing once the DLL's unload
  // dropped the cache), then releases GDI+.
  ~ShellFileIcon() override;

  ShellFileIcon(const ShellFileIcon&) = delete;
  ShellFileIcon& operator=(const ShellFileIcon&) = delete;

  // IUnknown and IExtractIconW give the IExtractIconW interface, IPersistFile
  // the IPersistFile one; anything else (IPersist too) E_NOINTERFACE with
  // *ppv NULL. E_POINTER for a null ppv.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return AddReference(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseReference(); }

  // IPersist / IPersistFile: only Load is offered; the others are E_NOTIMPL
  // and touch nothing.
  STDMETHODIMP GetClassID(CLSID* classId) override { return E_NOTIMPL; }
  STDMETHODIMP IsDirty() override { return E_NOTIMPL; }
  // Keeps the whole file name (dwMode is not used). E_POINTER for a null
  // name, E_OUTOFMEMORY when it cannot be kept (the name before stays).
  STDMETHODIMP Load(LPCOLESTR fileName, DWORD mode) override;
  STDMETHODIMP Save(LPCOLESTR fileName, BOOL remember) override { return E_NOTIMPL; }
  STDMETHODIMP SaveCompleted(LPCOLESTR fileName) override { return E_NOTIMPL; }
  STDMETHODIMP GetCurFile(LPOLESTR* fileName) override { return E_NOTIMPL; }

  // Sets *flags to GIL_NOTFILENAME | GIL_DONTCACHE, whatever uFlags says:
  // the location is no file name, and the shell keeps none of the icons.
  // iconFile and index are left as they are. E_POINTER for a null flags.
  STDMETHODIMP GetIconLocation(UINT uFlags, LPWSTR iconFile, UINT cchMax, int* index,
                               UINT* flags) override;
  // For a loaded name with the extension ".tvls" (any letter case): the
  // composed icons, owned by the caller. The low word of iconSizes is the
  // large icon's size, the high word the small one's; only whether they are
  // equal counts (large is always the 256-pixel composition, small the
  // system's small one). Equal words: one small composition, and where both
  // outputs are asked for the small one is a separate copy of the large one.
  // Only the icons whose pointers are non-null are composed; the
  // placeholder's status and its folder's flag are read once for both.
  // Errors: E_INVALIDARG when both pointers are null; E_NOTIMPL for any
  // other extension (or before Load), outputs untouched; E_FAIL when an
  // asked-for icon cannot be made and E_OUTOFMEMORY without memory, with
  // every output NULL and nothing left to the caller. file and index are not
  // used.
  STDMETHODIMP Extract(LPCWSTR file, UINT index, HICON* large, HICON* small,
                       UINT iconSizes) override;

  // The name given to Load; empty before.
  std::wstring fileName;

 private:
  GdiplusUser gdiplus_;
};
