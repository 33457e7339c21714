#include "shellext/menu/LanguageArchive.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>

#include "shellext/common/ModuleGlobals.h"
#include "shellext/menu/EnglishStrings.h"
#include "shellext/menu/LanguageOverride.h"
#include "shellext/menu/LanguageText.h"
#include "sync/util/ByteVector.h"
#include "sync/util/ResourceData.h"
#include "sync/util/TextConversion.h"
#include "sync/util/ZipReader.h"
#include "sync/util/utilexternal.h"
#include "sync/util/string/LocalizedStrings.h"

namespace {

constexpr size_t kMaxNameBytes = sizeof(LanguageEntry::name) - 1;

using WideText = std::unique_ptr<wchar_t, decltype(&std::free)>;

// Two bytes of the UTF-8 form of a locale name, the first one low.
int32_t PackLocaleLetters(LCTYPE type) {
  const std::string letters = ToUtf8(GetPreferredUILanguageInfo(type).c_str());
  return PackLanguageCode(letters.data(), std::min<size_t>(letters.size(), 2));
}

// Drops the '*' that lets a line end in a blank.
void DropEndMarker(wchar_t* line) {
  const size_t length = std::wcslen(line);
  if (length != 0 && line[length - 1] == L'*') line[length - 1] = L'\0';
}

const LanguageEntry* FindLanguage(int32_t code) {
  for (const LanguageEntry& entry : LanguageList) {
    if (entry.code == code) return &entry;
  }
  return nullptr;
}

}  // namespace

std::vector<LanguageEntry> LanguageList;

int32_t PackLanguageCode(const char* letters, size_t count) {
  uint32_t code = 0;
  for (size_t i = 0; i < count; ++i) {
    code += static_cast<uint32_t>(static_cast<unsigned char>(letters[i])) << (8 * (i % 4));
  }
  return static_cast<int32_t>(code);
}

bool LanguageEntry::NameLess(const LanguageEntry& a, const LanguageEntry& b) {
  return std::strcmp(a.name, b.name) < 0;
}

void BuildLanguageList(const ZipReader& reader) {
  LanguageList.clear();
  LanguageEntry english;
  std::strcpy(english.name, "English");
  LanguageList.push_back(english);

  for (const std::wstring& name : reader.names) {
    if (name.find(L'!') == std::wstring::npos) continue;
    const std::string utf8 = ToUtf8(name.c_str());
    const size_t bang = utf8.find('!');
    LanguageEntry entry;
    std::memcpy(entry.name, utf8.data(), std::min(bang, kMaxNameBytes));
    if (bang + 1 == utf8.size()) {
      entry.code = -1;
    } else {
      const size_t dot = utf8.find('.', bang + 1);
      const size_t end = dot == std::string::npos ? utf8.size() : dot;
      entry.code = PackLanguageCode(utf8.data() + bang + 1, end - bang - 1);
    }
    entry.fileName = name;
    LanguageList.push_back(std::move(entry));
  }
  std::sort(LanguageList.begin(), LanguageList.end(), LanguageEntry::NameLess);
}

wchar_t* ReadZipTextFile(ZipReader& reader, const std::wstring& entryName) {
  ByteVector bytes;
  try {
    if (!reader.ReadFile(entryName, bytes)) return nullptr;
  } catch (const std::bad_alloc&) {
    // An entry too large for this process reads as missing: the texts
    // loaded before stay, and Explorer goes on.
    return nullptr;
  }

  const size_t size = bytes.size();
  std::unique_ptr<char, decltype(&std::free)> block(static_cast<char*>(std::malloc(size + 1)),
                                                    &std::free);
  if (!block) return nullptr;
  if (size != 0) std::memcpy(block.get(), bytes.data(), size);
  block.get()[size] = '\0';

  // The terminating zero goes through the conversion too.
  if (size >= 3 && std::memcmp(block.get(), "\xEF\xBB\xBF", 3) == 0) {
    return ToWide(CP_UTF8, block.get() + 3, size - 3 + 1);
  }
  return ToWide(0, block.get(), size + 1);
}

void LoadLanguageFile(ZipReader& reader, const LanguageEntry& entry) {
  WideText language(ReadZipTextFile(reader, entry.fileName), &std::free);
  WideText english(ReadZipTextFile(reader, kEnglishTextName), &std::free);
  if (!language || !english) return;

  bool taken[kLocalizedStringCount] = {};
  wchar_t* languageLine = FirstLanguageLine(language.get());
  wchar_t* englishLine = FirstLanguageLine(english.get());
  while (languageLine && englishLine) {
    wchar_t* nextLanguageLine = SplitLanguageLine(languageLine);
    DropEndMarker(languageLine);
    UnescapeLanguageLine(languageLine);
    std::wstring translation(languageLine);
    ReplaceAppNamePlaceholders(translation);

    wchar_t* nextEnglishLine = SplitLanguageLine(englishLine);
    DropEndMarker(englishLine);
    const size_t length = UnescapeLanguageLine(englishLine) - englishLine;

    // Every entry with this English text, duplicates included; the length
    // test rejects nearly all before a character is compared.
    for (int i = 0; i < kLocalizedStringCount; ++i) {
      if (!taken[i] && EnglishStrings[i] && EnglishLengths[i] == length &&
          std::wmemcmp(englishLine, EnglishStrings[i], length) == 0) {
        taken[i] = true;
        LocalizedStrings[i] = translation;
      }
    }
    languageLine = nextLanguageLine;
    englishLine = nextEnglishLine;
  }
}

void GetUserLanguageCodes(int32_t& full, int32_t& shortCode) {
  const int32_t language = PackLocaleLetters(LOCALE_SISO639LANGNAME);
  const int32_t country = PackLocaleLetters(LOCALE_SISO3166CTRYNAME);
  full =
      static_cast<int32_t>(static_cast<uint32_t>(language) | static_cast<uint32_t>(country) << 16);
  shortCode = language;
}

void InitLocalization(int code) {
  int32_t full = code;
  int32_t shortCode = code;
  if (code < 0) GetUserLanguageCodes(full, shortCode);

  ZipReader reader;
  reader.Open(
      std::make_shared<ResourceData>(ModuleHandle, kLanguageArchiveId, kLanguageArchiveType));
  BuildLanguageList(reader);

  const LanguageEntry* chosen = FindLanguage(full);
  if (!chosen) chosen = FindLanguage(shortCode);
  if (chosen && !chosen->fileName.empty()) {
    LoadLanguageFile(reader, *chosen);
  } else {
    LoadDefaultStrings();
  }

  std::wstring host;
  if (GetHostExecutablePath(host)) ApplyLanguageOverrideFile((host + kOverrideSuffix).c_str());
}
