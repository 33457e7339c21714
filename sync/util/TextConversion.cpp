#include "sync/util/TextConversion.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "sync/util/string/strfmt.h"

std::string ToUtf8(const wchar_t* text) {
  std::string result;
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return result;
  char* buffer = static_cast<char*>(std::malloc(size));
  if (!buffer) return result;
  if (WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, size, nullptr, nullptr) <= 0) {
    buffer[0] = '\0';
  }
  TakeString(result, buffer);
  return result;
}

wchar_t* ToWide(UINT codePage, const char* bytes, size_t length, size_t* outLength) {
  if (!bytes) return nullptr;
  if (length == SIZE_MAX) length = std::strlen(bytes);
  if (codePage == 0) codePage = CP_UTF8;

  // The platform counts in int: a longer input would be read as a
  // NUL-terminated one (or cut), so it converts to nothing instead.
  const int count = length <= INT_MAX ? static_cast<int>(length) : 0;

  int units = count ? MultiByteToWideChar(codePage, 0, bytes, count, nullptr, 0) : 0;
  if (units < 0) units = 0;
  wchar_t* text =
      static_cast<wchar_t*>(std::calloc(static_cast<size_t>(units) + 1, sizeof(wchar_t)));
  if (!text) return nullptr;
  int produced = units ? MultiByteToWideChar(codePage, 0, bytes, count, text, units) : 0;

  if (produced <= 0 && count) {
    // The ANSI code page needs at most one unit per byte.
    std::free(text);
    text = static_cast<wchar_t*>(std::calloc(static_cast<size_t>(count) + 1, sizeof(wchar_t)));
    if (!text) return nullptr;
    produced = MultiByteToWideChar(CP_ACP, 0, bytes, count, text, count);
  }
  if (produced < 0) produced = 0;
  text[produced] = L'\0';

  if (outLength) *outLength = std::wcslen(text);
  return text;
}
