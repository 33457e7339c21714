#include "shellext/menu/ShellFileIcon.h"

#include <shellapi.h>
#include <shlwapi.h>

#include <new>
#include <utility>

#include "shellext/menu/IconCache.h"
#include "shellext/menu/PlaceholderFacts.h"
#include "shellext/menu/PlaceholderIcon.h"
#include "sync/util/GdiOwners.h"

namespace {

bool IsPlaceholderName(const std::wstring& name) {
  // Without an extension PathFindExtensionW gives the terminating NUL, an empty string, which does
  // not match.
  return lstrcmpiW(PathFindExtensionW(name.c_str()), L".tvls") == 0;
}

}  // namespace

ShellFileIcon::~ShellFileIcon() {
  // Before gdiplus_ goes: no cached bitmap may outlive GDI+. After the
  // unload dropped the cache there is nothing left to empty.
  IconCacheGuard guard;
  if (guard.IsHeld()) IconCache::Clear();
}

STDMETHODIMP ShellFileIcon::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IExtractIconW)) {
    *ppv = static_cast<IExtractIconW*>(this);
  } else if (IsEqualIID(riid, IID_IPersistFile)) {
    *ppv = static_cast<IPersistFile*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

STDMETHODIMP ShellFileIcon::Load(LPCOLESTR name, DWORD mode) {
  if (!name) return E_POINTER;
  try {
    // The whole name: a cut one would read another file's status and could
    // lose its extension.
    std::wstring loaded(name);
    // Only the construction above can throw; the swap cannot, so the old name survives a failed
    // allocation.
    fileName.swap(loaded);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

STDMETHODIMP ShellFileIcon::GetIconLocation(UINT uFlags, LPWSTR iconFile, UINT cchMax, int* index,
                                            UINT* flags) {
  if (!flags) return E_POINTER;
  *flags = GIL_NOTFILENAME | GIL_DONTCACHE;
  return S_OK;
}

STDMETHODIMP ShellFileIcon::Extract(LPCWSTR file, UINT index, HICON* large, HICON* small,
                                    UINT iconSizes) {
  if (!large && !small) return E_INVALIDARG;
  if (!IsPlaceholderName(fileName)) return E_NOTIMPL;
  if (large) *large = nullptr;
  if (small) *small = nullptr;
  try {
    // Read once for both sizes: the status, and at the first need the
    // folder's record.
    PlaceholderFacts facts(fileName);
    UniqueIcon largeIcon;
    UniqueIcon smallIcon;
    if (LOWORD(iconSizes) == HIWORD(iconSizes)) {
      // One small composition serves both; the second output is a copy.
      UniqueIcon icon(ComposePlaceholderIcon(facts, false));
      if (!icon) return E_FAIL;
      if (large && small) {
        smallIcon.reset(DuplicateIcon(nullptr, icon.get()));
        if (!smallIcon) return E_FAIL;
      }
      (large ? largeIcon : smallIcon) = std::move(icon);
    } else {
      if (large) {
        largeIcon.reset(ComposePlaceholderIcon(facts, true));
        if (!largeIcon) return E_FAIL;
      }
      if (small) {
        smallIcon.reset(ComposePlaceholderIcon(facts, false));
        if (!smallIcon) return E_FAIL;
      }
    }
    if (large) *large = largeIcon.release();
    if (small) *small = smallIcon.release();
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}
