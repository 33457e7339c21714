/*
 * Splits a path into a root token and its components, and joins tokens into paths again. Assign
 * tests the special forms first: cloud, then the long prefix, then UNC, with the rest left to
 * TokenVector. The long prefix also starts with two backslashes, so its test must come before the
 * UNC one. IsUnc and GetRoot judge by the first token that Assign stored, not by the original
 * text.
 */
#include "sync/fs/util/PathVector.h"

#include <cwchar>

namespace {

const wchar_t kLongPrefix[] = L"\\\\?\\";          // \\?\ (4 characters)
const wchar_t kLongUncPrefix[] = L"\\\\?\\UNC\\";  // \\?\UNC\ (8 characters)
const wchar_t kCloudPrefix[] = L"cloud:";

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, wcslen(prefix), prefix) == 0;
}

}  // namespace

PathVector::PathVector(const std::wstring& text, wchar_t separator) : TokenVector(separator) {
  PathVector::Assign(text);
}

PathVector::~PathVector() = default;

void PathVector::Assign(const std::wstring& text) {
  clear();
  if (text.empty()) return;
  // Only an unset separator is chosen here, so an object that already has one keeps it when
  // another path is assigned, unless that is a cloud path.
  if (separator == 0) {
    separator = text.find(L'/') != std::wstring::npos ? L'/' : L'\\';
  }

  if (IsCloudPath(text)) {
    separator = L'/';
    CloudPathParts parts = ParseCloudPath(text);
    push_back(CloudRootText(parts.part1, parts.part2, parts.part3));
    insert(end(), parts.rest.begin(), parts.rest.end());
    return;
  }

  if (text.size() >= 6 && StartsWith(text, kLongPrefix)) {
    size_t prefixLength;
    if (text[5] == L':') {
      prefixLength = 6;  // \\?\C:
    } else if (text.size() >= 10 && StartsWith(text, kLongUncPrefix)) {
      prefixLength = 7;  // \\?\UNC
    } else {
      return;  // volume GUID paths and other device forms: no components
    }
    // For \\?\C:\dir the length is 6: the first token is \\?\C: and Split starts at index 7, with
    // dir.
    push_back(text.substr(0, prefixLength));
    // The character after the prefix is the backslash that ends it.
    if (text.size() > prefixLength + 1) Split(text.substr(prefixLength + 1));
    return;
  }

  if (text.size() >= 3 && text[0] == L'\\' && text[1] == L'\\') {
    push_back(L"\\");
    Split(text.substr(2));
    return;
  }

  TokenVector::Assign(text);
}

bool PathVector::QueryA() const { return false; }

bool PathVector::Equals(const PathVector& other) const { return *this == other; }

std::wstring PathVector::ToString(wchar_t separator, size_t count) const {
  if (count == 0 || count > size()) count = size();
  std::wstring result;
  result.reserve(256);
  for (size_t i = 0; i < count; ++i) {
    if (i != 0) result += separator;
    result += (*this)[i];
  }
  return result;
}

bool PathVector::operator==(const PathVector& other) const {
  if (separator != other.separator || size() != other.size()) return false;
  for (size_t i = 0; i < size(); ++i) {
    if ((*this)[i] != other[i]) return false;
  }
  return true;
}

bool PathVector::IsUnc() const {
  if (empty()) return false;
  const std::wstring& first = front();
  return StartsWith(first, L"\\\\?\\UNC") || first == L"\\";
}

std::wstring PathVector::GetRoot() const {
  if (empty()) return std::wstring();
  if (IsUnc()) {
    if (size() <= 2) return std::wstring();
    // Both UNC forms hold server and share at 1 and 2, so \\?\UNC\srv\data\x and \\srv\data\x both
    // give \\srv\data.
    std::wstring root = UncServerText((*this)[1]);
    root += L'\\';
    root += (*this)[2];
    return root;
  }
  const std::wstring& first = front();
  if (StartsWith(first, kLongPrefix)) return first.substr(4);
  if (first.size() == 2) return first;
  return std::wstring();
}

const wchar_t* FileNamePart(const wchar_t* text) {
  // Starts at the terminating NUL, so a text that ends in a separator yields an empty name.
  const wchar_t* p = text + wcslen(text);
  while (p != text && p[-1] != L'\\' && p[-1] != L'/') --p;
  return p;
}

wchar_t* FileNamePart(wchar_t* text) {
  return text + (FileNamePart(static_cast<const wchar_t*>(text)) - text);
}

bool IsCloudPath(const std::wstring& text) { return StartsWith(text, kCloudPrefix); }

CloudPathParts ParseCloudPath(const std::wstring& text) {
  CloudPathParts parts;
  TokenVector tokens(L'/');
  tokens.Split(text);
  if (tokens.size() < 4 || tokens[0] != kCloudPrefix) return parts;
  parts.part1 = tokens[1];
  parts.part2 = tokens[2];
  parts.part3 = tokens[3];
  parts.rest.assign(tokens.begin() + 4, tokens.end());
  return parts;
}

std::wstring CloudRootText(const std::wstring& part1, const std::wstring& part2,
                           const std::wstring& part3) {
  return JoinTokens({L"cloud:/", part1, part2, part3});
}

std::wstring JoinTokens(const std::vector<std::wstring>& list) {
  std::wstring result;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].empty()) continue;
    result += list[i];
    // The slash depends on the position, not on what follows: a, empty, c gives a/c, but a, empty
    // gives a/.
    if (i + 1 != list.size()) result += L'/';
  }
  return result;
}

std::wstring UncServerText(const std::wstring& server) {
  std::wstring result;
  result.reserve(2 + server.size());
  result += L"\\\\";
  result += server;
  return result;
}
