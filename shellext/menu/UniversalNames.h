// The universal names that one menu command sends for its paths.
#pragma once

#include <cstddef>
#include <string>

// Where the drive-letter path inside path begins: 0 for "X:...", 4 for the
// long form "\\?\X:..."; std::wstring::npos for every other path (UNC and
// "\\?\UNC\" paths are universal already; relative and device paths name no
// drive).
size_t DrivePathStart(const std::wstring& path);

// The universal names of one command's paths. Only a path on a network drive
// has one other than itself, and asking the network for every local path
// costs a round trip each: the drive's type is looked up once per letter.
// The network provider is asked about the drive-letter path without a long
// form's prefix, which it does not understand; when it gives no answer, the
// path is sent as it was given.
class UniversalNames {
 public:
  std::wstring Of(const std::wstring& path);

 private:
  bool known_[26] = {};
  bool remote_[26] = {};
};
