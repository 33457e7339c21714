// What the formatter's two source files share: the sentinel texts written
// for bad text pointers, and the length of a text under a precision.
#pragma once

#include <cstdint>

namespace strfmt_text {

constexpr char kNullText[] = "<NULL>";
constexpr wchar_t kNullTextWide[] = L"<NULL>";
constexpr char kErrorText[] = "<ERROR>";
constexpr wchar_t kErrorTextWide[] = L"<ERROR>";

// The text up to its NUL, but at most precision characters when one is given.
template <typename Char>
int64_t TextLength(const Char* text, int32_t precision) {
  int64_t length = 0;
  if (precision < 0) {
    while (text[length] != 0) ++length;
  } else {
    while (length < precision && text[length] != 0) ++length;
  }
  return length;
}

}  // namespace strfmt_text
