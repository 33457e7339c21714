#include "shellext/menu/LanguageOverride.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>

#include "shellext/menu/EnglishStrings.h"
#include "shellext/menu/LanguageText.h"
#include "sync/fs/util/Handle.h"
#include "sync/util/HeapBlock.h"
#include "sync/util/TextConversion.h"
#include "sync/util/utilexternal.h"
#include "sync/util/string/LocalizedStrings.h"

const char kUnknownStringsHeader[] =
    "*******\r\nList of unknown strings in the language file:\r\n*******\r\n";
const char kStringsNotFoundHeader[] =
    "*******\r\nList of strings not found in the language file:\r\n*******\r\n";

namespace {

constexpr char kSectionSeparator[] = "\r\n\r\n";
constexpr size_t kSectionSeparatorLength = 4;

// The longest line Append may add for count characters, its header and the
// separator before it included.
size_t MaxLineBytes(size_t headerLength, size_t count) {
  return kSectionSeparatorLength + headerLength + 2 * count + 1 + 2;
}

}  // namespace

bool GetHostExecutablePath(std::wstring& path) {
  wchar_t buffer[kHostPathCapacity];
  // A path that does not fit comes back cut to the buffer's size (with
  // ERROR_INSUFFICIENT_BUFFER; without a NUL on older systems).
  const DWORD length = GetModuleFileNameW(nullptr, buffer, kHostPathCapacity);
  if (length == 0 || length >= kHostPathCapacity) return false;
  path.assign(buffer, length);
  return true;
}

LanguageReport::~LanguageReport() { std::free(buffer_.data); }

void LanguageReport::Put(const char* bytes, size_t count) { buffer_.Append(bytes, count, 1); }

void LanguageReport::Append(const char* header, const wchar_t* text, int count) {
  if (!complete_) return;
  const size_t length = count > 0 ? static_cast<size_t>(count) : 0;
  const bool newSection = header != lastHeader_;
  const size_t headerLength = newSection ? std::strlen(header) : 0;
  // All the room the line may need, made without ending the process: the
  // appends below then never allocate.
  if (!buffer_.TryReserve(MaxLineBytes(headerLength, length), 1)) {
    complete_ = false;
    return;
  }
  if (newSection) {
    if (lastHeader_) Put(kSectionSeparator, kSectionSeparatorLength);
    Put(header, headerLength);
    lastHeader_ = header;
  }

  bool ordinary = false;
  unsigned char lastOrdinary = 0;
  for (size_t i = 0; i < length; ++i) {
    const wchar_t c = text[i];
    if (c == L'\0') {
      Put("||", 2);
    } else if (c == L'\r') {
      Put("\\r", 2);
    } else if (c == L'\n') {
      Put("\\n", 2);
    } else {
      const char byte = static_cast<char>(c & 0xFF);
      Put(&byte, 1);
      ordinary = true;
      lastOrdinary = static_cast<unsigned char>(byte);
    }
  }
  // The marker shows where a text ends that a reader could not see end.
  if (count <= 0 || !ordinary || lastOrdinary == 0x00 || lastOrdinary == 0x09 ||
      lastOrdinary == 0x20) {
    Put("*", 1);
  }
  Put("\r\n", 2);
}

void ApplyLanguageOverrideFile(const wchar_t* path) {
  size_t size = 0;
  HeapBlock<char> bytes(ReadWholeFile(path, &size));
  if (!bytes) return;
  const char* start = bytes.get();
  size_t length = size;
  if (length >= 3 && std::memcmp(start, "\xEF\xBB\xBF", 3) == 0) {
    start += 3;
    length -= 3;
  }
  // The terminating zero goes through the conversion too.
  HeapBlock<wchar_t> text(ToWide(0, start, length + 1));
  bytes.reset();

  LanguageReport report;
  bool expectEnglish = true;
  int current = -1;
  bool taken[kLocalizedStringCount] = {};
  wchar_t* next = nullptr;
  for (wchar_t* line = FirstLanguageLine(text.get()); line; line = next) {
    next = SplitLanguageLine(line);
    size_t n = UnescapeLanguageLine(line) - line;
    if (n == 0) {
      expectEnglish = true;
      continue;
    }
    if (line[n - 1] == L'*') line[--n] = L'\0';

    if (expectEnglish) {
      current = -1;
      for (int i = 0; i < kLocalizedStringCount; ++i) {
        if (!taken[i] && EnglishStrings[i] && EnglishLengths[i] == n &&
            std::wmemcmp(line, EnglishStrings[i], n) == 0) {
          current = i;
          taken[i] = true;
          break;
        }
      }
      if (current < 0) report.Append(kUnknownStringsHeader, line, static_cast<int>(n));
      expectEnglish = false;
    } else {
      expectEnglish = true;
      const bool keep = n == 1 && line[0] == L'?';
      if (current >= 0 && !keep) LocalizedStrings[current] = line;
    }
  }

  for (int i = 0; i < kLocalizedStringCount; ++i) {
    if (EnglishStrings[i] && std::wcscmp(LocalizedStrings[i].c_str(), EnglishStrings[i]) == 0) {
      report.Append(kStringsNotFoundHeader, EnglishStrings[i], EnglishLengths[i]);
    }
  }

  // A failed write is not reported: the report is a help for translators.
  std::wstring host;
  if (report.size() != 0 && report.complete() && GetHostExecutablePath(host)) {
    SaveFileReplacing((host + kReportSuffix).c_str(), report.data(), report.size());
  }
}
