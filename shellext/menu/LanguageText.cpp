/*
 * Cuts a writable text into lines and unescapes them within the same buffer, so the returned
 * pointers point into the caller's text; a line must be split off before it is unescaped, since
 * unescaping can write new line breaks and NULs.
 */
#include "shellext/menu/LanguageText.h"

namespace {

bool IsLineBreak(wchar_t c) { return c == L'\r' || c == L'\n'; }

}  // namespace

wchar_t* FirstLanguageLine(wchar_t* text) { return text && *text != L'\0' ? text : nullptr; }

wchar_t* SplitLanguageLine(wchar_t* line) {
  wchar_t* at = line;
  while (*at != L'\0' && !IsLineBreak(*at)) ++at;
  if (*at == L'\0') return nullptr;
  *at++ = L'\0';
  while (IsLineBreak(*at)) ++at;
  return *at != L'\0' ? at : nullptr;
}

// For a||b the buffer becomes a, NUL, b, NUL and the result is line + 3.
wchar_t* UnescapeLanguageLine(wchar_t* line) {
  // The output never overtakes the input: each step reads at least as many
  // characters as it writes.
  const wchar_t* in = line;
  wchar_t* out = line;
  while (*in != L'\0') {
    if (*in == L'\\') {
      const wchar_t next = in[1];
      if (next == L'\0') break;
      *out++ = next == L'n' ? L'\n' : next == L'r' ? L'\r' : next;
      in += 2;
    } else if (in[0] == L'|' && in[1] == L'|') {
      *out++ = L'\0';
      in += 2;
    } else {
      *out++ = *in++;
    }
  }
  *out = L'\0';
  return out;
}
