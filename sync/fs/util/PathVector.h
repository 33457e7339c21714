// A path split into its components, aware of the five path forms the library
// meets: plain (C:\dir), long ("\\?\C:\dir"), long UNC ("\\?\UNC\server\share"),
// UNC ("\\server\share") and the library's own "cloud:" paths.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "sync/fs/util/TokenVector.h"

// First token by form: "\\?\C:" for a long drive path, "\\?\UNC" for a long
// UNC path, "\" for a UNC path, "cloud://a/b/c" for a cloud path, the first
// component otherwise. An unrecognised "\\?\" form gives no tokens.
class PathVector : public TokenVector {
 public:
  // separator 0 chooses: '/' when text contains one, '\' otherwise. A cloud
  // path always gets '/'. An empty text keeps the separator as given.
  explicit PathVector(const std::wstring& text, wchar_t separator = 0);
  virtual ~PathVector();

  PathVector(const PathVector&) = default;
  PathVector& operator=(const PathVector&) = default;
  PathVector(PathVector&&) = default;
  PathVector& operator=(PathVector&&) = default;

  // Replaces the whole token list by the tokens of the path text.
  void Assign(const std::wstring& text) override;
  // Always false.
  virtual bool QueryA() const;
  // Same answer as operator==.
  virtual bool Equals(const PathVector& other) const;

  // The first count tokens (all when count is 0 or past the end) joined with
  // separator.
  std::wstring ToString(wchar_t separator, size_t count = 0) const;

  // Same separator and the same tokens, compared case-sensitively.
  bool operator==(const PathVector& other) const;
  bool operator!=(const PathVector& other) const { return !(*this == other); }

  // "\\?\UNC..." or "\" as first token.
  bool IsUnc() const;
  // "C:" for drive paths, "\\server\share" for UNC paths with a share,
  // empty otherwise (cloud paths included).
  std::wstring GetRoot() const;
};

// The three leading parts of a "cloud:" path and the components after them;
// all empty when the text is not a well-formed cloud path.
struct CloudPathParts {
  std::wstring part1;
  std::wstring part2;
  std::wstring part3;
  std::vector<std::wstring> rest;
};

// Points just after the last '\' or '/' of the NUL-terminated text, or at text
// itself when it has neither.
const wchar_t* FileNamePart(const wchar_t* text);
wchar_t* FileNamePart(wchar_t* text);

// text begins with "cloud:" (case-sensitive).
bool IsCloudPath(const std::wstring& text);

CloudPathParts ParseCloudPath(const std::wstring& text);

// "cloud:/" + the three parts joined by JoinTokens: "cloud://a/b/c".
std::wstring CloudRootText(const std::wstring& part1, const std::wstring& part2,
                           const std::wstring& part3);

// Non-empty elements, each followed by '/' unless it is the list's last.
std::wstring JoinTokens(const std::vector<std::wstring>& list);

// "\\" followed by server.
std::wstring UncServerText(const std::wstring& server);
