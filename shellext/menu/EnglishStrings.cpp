/*
 * Splits the NUL-separated English table into a pointer and length per string, then fills
 * LocalizedStrings from them with the product names put in. BuildEnglishStrings has to run before
 * LoadDefaultStrings, which otherwise meets null pointers and stores empty texts. The pointers
 * lead into EnglishTableWide and hold only while that vector keeps its buffer.
 */
#include "shellext/menu/EnglishStrings.h"

#include <cwchar>

namespace {

constexpr wchar_t kAppNamePlaceholder[] = L"%APPNAME%";
constexpr wchar_t kAppName[] = L"Talvero Vove";
constexpr wchar_t kAppShortNamePlaceholder[] = L"%APPSHORTNAME%";
constexpr wchar_t kAppShortName[] = L"Vove";

// In the table a 0x01 stands for an embedded NUL, which a C string cannot
// hold.
constexpr wchar_t kNulMarker = 0x0001;

void ReplaceAll(std::wstring& text, const wchar_t* placeholder, const wchar_t* name) {
  const size_t placeholderLength = std::wcslen(placeholder);
  const size_t nameLength = std::wcslen(name);
  // The search resumes past the inserted name, so replaced text is not scanned again and the loop
  // ends.
  for (size_t at = text.find(placeholder); at != std::wstring::npos;
       at = text.find(placeholder, at + nameLength)) {
    text.replace(at, placeholderLength, name, nameLength);
  }
}

}  // namespace

std::vector<wchar_t> EnglishTableWide;
const wchar_t* EnglishStrings[kLocalizedStringCount] = {};
uint16_t EnglishLengths[kLocalizedStringCount] = {};

void BuildEnglishStrings() {
  // Copied into a local first: a failed allocation leaves the previous table and its pointers
  // intact.
  std::vector<wchar_t> wide(EnglishTable, EnglishTable + EnglishTableSize);
  EnglishTableWide.swap(wide);

  wchar_t* at = EnglishTableWide.data();
  wchar_t* const end = at + EnglishTableWide.size();
  for (int i = 0; i < kLocalizedStringCount; ++i) {
    // The build checks the table's count; a shorter one leaves the rest
    // without a text rather than reading past it.
    if (at == end) {
      EnglishStrings[i] = nullptr;
      EnglishLengths[i] = 0;
      continue;
    }
    EnglishStrings[i] = at;
    wchar_t* text = at;
    // An entry stored as A, 0x01, B, NUL becomes A, NUL, B with length 3: the marker is tested
    // before it is overwritten, so it does not end the entry.
    while (at != end && *at != L'\0') {
      if (*at == kNulMarker) *at = L'\0';
      ++at;
    }
    EnglishLengths[i] = static_cast<uint16_t>(at - text);
    if (at != end) ++at;
  }
}

void LoadDefaultStrings() {
  for (int i = 0; i < kLocalizedStringCount; ++i) {
    std::wstring text = EnglishStrings[i] ? EnglishStrings[i] : L"";
    ReplaceAppNamePlaceholders(text);
    LocalizedStrings[i].swap(text);
  }
}

void ReplaceAppNamePlaceholders(std::wstring& text) {
  ReplaceAll(text, kAppNamePlaceholder, kAppName);
  ReplaceAll(text, kAppShortNamePlaceholder, kAppShortName);
}
