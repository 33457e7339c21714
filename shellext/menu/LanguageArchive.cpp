#include "shellext/menu/LanguageArchive.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>
#include <utility>

#include "shellext/common/ModuleGlobals.h"
#include "shellext/menu/EnglishStrings.h"
#include "shellext/menu/LanguageOverride.h"
#include "shellext/menu/LanguageText.h"
#include "sync/util/ByteVector.h"
#include "sync/util/HeapBlock.h"
#include "sync/util/ResourceData.h"
#include "sync/util/TextConversion.h"
#include "sync/util/ZipReader.h"
#include "sync/util/utilexternal.h"
#include "sync/util/string/LocalizedStrings.h"

namespace {

constexpr size_t kMaxNameBytes = sizeof(LanguageEntry::name) - 1;

using WideText = HeapBlock<wchar_t>;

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

// The table's entries with an English text, ordered by its length and, for
// one length, by index: a line is compared only with the entries of its
// length, in the order a walk over all indices would take them.
class EntriesByLength {
 public:
  EntriesByLength() {
    for (int i = 0; i < kLocalizedStringCount; ++i) {
      if (EnglishStrings[i]) order_[count_++] = i;
    }
    std::sort(order_, order_ + count_, [](int a, int b) {
      return EnglishLengths[a] != EnglishLengths[b] ? EnglishLengths[a] < EnglishLengths[b] : a < b;
    });
  }

  // The entries whose English text has length characters.
  std::pair<const int*, const int*> WithLength(size_t length) const {
    return std::equal_range(order_, order_ + count_, length, Shorter());
  }

 private:
  struct Shorter {
    bool operator()(int entry, size_t length) const { return EnglishLengths[entry] < length; }
    bool operator()(size_t length, int entry) const { return length < EnglishLengths[entry]; }
  };

  int order_[kLocalizedStringCount] = {};
  int count_ = 0;
};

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

bool ReadLanguageEntryName(const std::wstring& name, const std::string& utf8,
                           LanguageEntry& entry) {
  const size_t bang = utf8.find('!');
  if (bang == std::string::npos) return false;
  std::memcpy(entry.name, utf8.data(), std::min(bang, kMaxNameBytes));
  entry.name[std::min(bang, kMaxNameBytes)] = '\0';
  if (bang + 1 == utf8.size()) {
    entry.code = -1;
  } else {
    const size_t dot = utf8.find('.', bang + 1);
    const size_t end = dot == std::string::npos ? utf8.size() : dot;
    entry.code = PackLanguageCode(utf8.data() + bang + 1, end - bang - 1);
  }
  entry.fileName = name;
  return true;
}

void BuildLanguageList(const ZipReader& reader) {
  LanguageList.clear();
  LanguageEntry english;
  std::strcpy(english.name, "English");
  LanguageList.push_back(english);

  for (const std::wstring& name : reader.names) {
    if (name.find(L'!') == std::wstring::npos) continue;
    LanguageEntry entry;
    // A name that cannot be converted is left out: it names no language.
    if (!ReadLanguageEntryName(name, ToUtf8(name.c_str()), entry)) continue;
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

  // The bytes are converted where they are, by their count: the result is
  // NUL-terminated as if a zero byte had followed them (ToWide returns null
  // only when its block cannot be had).
  const char* text = reinterpret_cast<const char*>(bytes.data());
  const size_t size = bytes.size();
  if (size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
    return ToWide(CP_UTF8, text + 3, size - 3);
  }
  return ToWide(0, size != 0 ? text : "", size);
}

void PairLanguageLines(wchar_t* languageText, wchar_t* englishText) {
  const EntriesByLength byLength;
  bool taken[kLocalizedStringCount] = {};
  wchar_t* languageLine = FirstLanguageLine(languageText);
  wchar_t* englishLine = FirstLanguageLine(englishText);
  while (languageLine && englishLine) {
    wchar_t* nextLanguageLine = SplitLanguageLine(languageLine);
    DropEndMarker(languageLine);
    UnescapeLanguageLine(languageLine);

    wchar_t* nextEnglishLine = SplitLanguageLine(englishLine);
    DropEndMarker(englishLine);
    const size_t length = UnescapeLanguageLine(englishLine) - englishLine;

    // Every entry with this English text, duplicates included, lowest index
    // first. The translation is made in place in the first entry it goes to
    // (in the room its default text had), and copied from there to the
    // others.
    int first = -1;
    const std::pair<const int*, const int*> candidates = byLength.WithLength(length);
    for (const int* at = candidates.first; at != candidates.second; ++at) {
      const int i = *at;
      if (!taken[i] && std::wmemcmp(englishLine, EnglishStrings[i], length) == 0) {
        taken[i] = true;
        if (first < 0) {
          LocalizedStrings[i].assign(languageLine);
          ReplaceAppNamePlaceholders(LocalizedStrings[i]);
          first = i;
        } else {
          LocalizedStrings[i] = LocalizedStrings[first];
        }
      }
    }
    languageLine = nextLanguageLine;
    englishLine = nextEnglishLine;
  }
}

void LoadLanguageFile(ZipReader& reader, const LanguageEntry& entry) {
  WideText language(ReadZipTextFile(reader, entry.fileName));
  WideText english(ReadZipTextFile(reader, kEnglishTextName));
  if (!language || !english) return;
  PairLanguageLines(language.get(), english.get());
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
