// The translator's override file beside the host executable (its path
// followed by ".lang.txt") and the report written beside it (the path
// followed by ".log").
//
// The override file follows the language text rules; its lines are taken in
// pairs: an English text as the table holds it (placeholders as they stand),
// then its replacement. A replacement "?" keeps the current text; an empty
// line starts a new pair.
#pragma once

#include <string>

#include "sync/util/string/GrowBuffer.h"

constexpr wchar_t kOverrideSuffix[] = L".lang.txt";
constexpr wchar_t kReportSuffix[] = L".log";

// Characters that the host executable's path may take, its NUL included.
constexpr unsigned kHostPathCapacity = 260;

// The report's sections.
extern const char kUnknownStringsHeader[];
extern const char kStringsNotFoundHeader[];

// The host executable's path. False when it cannot be had or does not fit
// kHostPathCapacity: a cut path names another file, so nothing is read or
// written beside it.
bool GetHostExecutablePath(std::wstring& path);

// The report under construction: 8-bit lines (no byte-order mark) under
// section headers. Its memory is freed with it.
class LanguageReport {
 public:
  LanguageReport() = default;
  ~LanguageReport();

  LanguageReport(const LanguageReport&) = delete;
  LanguageReport& operator=(const LanguageReport&) = delete;

  // Adds count characters of text as one line under header: a header other
  // than the one written last (compared as pointers) is written first, after
  // "\r\n\r\n" when another came before. NUL is written "||", CR "\r", LF
  // "\n", every other character as its low 8 bits; '*' follows a text that
  // is empty, holds no other character or whose last other character ends
  // in a NUL, tab or blank byte; CR LF ends the line. When memory runs out
  // the report is marked incomplete and takes no more lines.
  void Append(const char* header, const wchar_t* text, int count);

  const void* data() const { return buffer_.data; }
  size_t size() const { return static_cast<size_t>(buffer_.size); }
  // False once a line could not be added.
  bool complete() const { return complete_; }

 private:
  void Put(const char* bytes, size_t count);

  GrowBuffer buffer_;
  // The header written last; a new report has written none.
  const char* lastHeader_ = nullptr;
  bool complete_ = true;
};

// Applies the override file at path to LocalizedStrings: each pair's English
// line takes the lowest table entry with that English text that no earlier
// pair took, and its replacement is stored as it stands (no placeholder
// replacement). Then writes the report beside the host executable, when it
// holds anything: the English lines that matched no free entry, and the
// entries whose text is still their English text. Nothing happens, and no
// report is written, when the file cannot be read. An incomplete report is
// not written. May throw std::bad_alloc, leaving the replacements made so far.
void ApplyLanguageOverrideFile(const wchar_t* path);
