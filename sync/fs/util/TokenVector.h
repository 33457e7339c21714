// A list of text tokens with the one character that joins and splits them.
#pragma once

#include <string>
#include <vector>

// The tokens are the vector itself: users read them, their count and their
// positions directly.
class TokenVector : public std::vector<std::wstring> {
 public:
  explicit TokenVector(wchar_t separator = 0) : separator(separator) {}
  // Not virtual: nothing deletes a derived list through this type.
  ~TokenVector() = default;

  TokenVector(const TokenVector&) = default;
  TokenVector& operator=(const TokenVector&) = default;
  TokenVector(TokenVector&&) = default;
  TokenVector& operator=(TokenVector&&) = default;

  // Removes all tokens, then splits text.
  virtual void Assign(const std::wstring& text);

  // Appends the tokens of text split at separator; the text ends at its first
  // NUL character. Empty tokens (from leading, trailing or doubled
  // separators) are not appended.
  void Split(const std::wstring& text);

  wchar_t separator;
};
