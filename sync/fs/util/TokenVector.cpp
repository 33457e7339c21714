#include "sync/fs/util/TokenVector.h"

#include <cwchar>

void TokenVector::Assign(const std::wstring& text) {
  clear();
  Split(text);
}

void TokenVector::Split(const std::wstring& text) {
  if (text.empty()) return;
  // The text ends at its first NUL, as the C string it was made from.
  const wchar_t* start = text.c_str();
  const wchar_t* end = start + wcslen(start);
  const wchar_t* tokenStart = start;
  for (const wchar_t* p = start; p != end; ++p) {
    if (*p != separator) continue;
    if (p != tokenStart) emplace_back(tokenStart, p);
    tokenStart = p + 1;
  }
  if (tokenStart != end) emplace_back(tokenStart, end);
}
