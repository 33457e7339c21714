// Reading the shipped language files as they stand, for the texts' tests:
// an entry's raw lines and UTF-8 turned wide, without the product's rules.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "sync/util/ByteVector.h"
#include "sync/util/ZipReader.h"

namespace archivelines {

inline std::wstring Wide(const std::string& utf8) {
  std::wstring wide(utf8.size(), L'\0');
  const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                        &wide[0], static_cast<int>(wide.size()));
  wide.resize(units > 0 ? units : 0);
  return wide;
}

// The entry's lines split at LF (the shipped files have LF ends and no
// empty lines); a last line without LF counts too.
inline std::vector<std::string> RawLines(ZipReader& reader, const std::wstring& name) {
  ByteVector bytes;
  std::vector<std::string> lines;
  if (!reader.ReadFile(name, bytes)) return lines;
  std::string text(bytes.begin(), bytes.end());
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

}  // namespace archivelines
