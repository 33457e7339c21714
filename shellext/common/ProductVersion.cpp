/*
 * Joins the three version constants with dots; the buffer's size is passed in bytes.
 */
#include "shellext/common/ProductVersion.h"

#include <windows.h>
#include <strsafe.h>

std::wstring GetVersionString() {
  wchar_t buffer[130] = {};
  StringCbPrintfW(buffer, sizeof(buffer), L"%d.%d.%d", kVersionMajor, kVersionMinor, kVersionPatch);
  return buffer;
}
