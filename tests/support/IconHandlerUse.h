// What Explorer does with the built menuext's icon handler for one
// placeholder, for the tests that count what such uses leave behind.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <string>

#include "tests/support/ServerExports.h"

namespace iconhandleruse {

// The handler made through module's class factory (the per-user class 1)
// and given the file, its icons drawn at sizes (MAKELONG(large, small)) and
// destroyed, the handler released. True when both icons were drawn.
inline bool ShowPlaceholder(HMODULE module, const std::wstring& path, UINT sizes) {
  IPersistFile* persist = serverdll::CreateThrough<IPersistFile>(module, 1, IID_IPersistFile);
  if (!persist) return false;
  IExtractIconW* extract = nullptr;
  bool used =
      persist->Load(path.c_str(), STGM_READ) == S_OK &&
      persist->QueryInterface(IID_IExtractIconW, reinterpret_cast<void**>(&extract)) == S_OK;
  if (extract) {
    wchar_t file[MAX_PATH] = {};
    int index = 0;
    UINT flags = 0;
    HICON large = nullptr, small = nullptr;
    used = extract->GetIconLocation(0, file, MAX_PATH, &index, &flags) == S_OK &&
           extract->Extract(file, index, &large, &small, sizes) == S_OK && large && small;
    if (large) DestroyIcon(large);
    if (small) DestroyIcon(small);
    extract->Release();
  }
  persist->Release();
  return used;
}

}  // namespace iconhandleruse
