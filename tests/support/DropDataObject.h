// A data object that hands out a CF_HDROP list of the given paths, as the
// shell's selection does, for paths the shell could not list itself (none,
// or longer than MAX_PATH).
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/DataObjectBase.h"

class DropDataObject : public DataObjectBase {
 public:
  explicit DropDataObject(std::vector<std::wstring> paths) : paths_(std::move(paths)) {}

  // A DROPFILES block with wide names, each ended by a NUL, the list by one
  // more; an empty list has two, since a reader looks for a pair.
  STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override {
    ++getDataCalls;
    if (format->cfFormat != CF_HDROP || !(format->tymed & TYMED_HGLOBAL)) return DV_E_FORMATETC;
    size_t units = 2;
    for (const std::wstring& path : paths_) units += path.size() + 1;
    HGLOBAL block = GlobalAlloc(GHND, sizeof(DROPFILES) + units * sizeof(wchar_t));
    if (!block) return E_OUTOFMEMORY;
    auto* drop = static_cast<DROPFILES*>(GlobalLock(block));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    wchar_t* names = reinterpret_cast<wchar_t*>(drop + 1);
    for (const std::wstring& path : paths_) {
      std::memcpy(names, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
      names += path.size() + 1;
    }
    *names = L'\0';
    GlobalUnlock(block);
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = block;
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }

  int getDataCalls = 0;

 private:
  std::vector<std::wstring> paths_;
};
