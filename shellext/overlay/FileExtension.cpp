/*
 * Scans back from the end and stops at the first dot or separator, so "a.b\c" gives null.
 */
#include "shellext/overlay/FileExtension.h"

#include <cwchar>

const wchar_t* GetFileExtension(const wchar_t* path) {
  if (!path) return nullptr;
  for (const wchar_t* position = path + std::wcslen(path); position != path;) {
    --position;
    if (*position == L'.') return position + 1;
    if (*position == L'\\' || *position == L'/') return nullptr;
  }
  return nullptr;
}
