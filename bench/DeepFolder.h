// The benchmarks' sync roots stand deep in the tree, as users' do: a folder
// below base whose path has at least depth components.
#pragma once

#include <string>

inline size_t CountComponents(const std::wstring& path) {
  size_t count = 0;
  bool inName = false;
  for (wchar_t c : path) {
    if (c == L'\\') {
      inName = false;
    } else if (!inName) {
      inName = true;
      ++count;
    }
  }
  return count;
}

// base + "\level1\level2..." down to depth components.
inline std::wstring DeepFolder(const std::wstring& base, size_t depth) {
  std::wstring folder = base;
  for (int level = 1; CountComponents(folder) < depth; ++level) {
    folder += L"\\level" + std::to_wstring(level);
  }
  return folder;
}
