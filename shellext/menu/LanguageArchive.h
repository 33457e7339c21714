// The language archive of menuext (resource "BIN" 111): its list of
// languages, the choice of the user's language and the translations taken
// from the chosen language's file.
//
// The archive holds "english.txt", the English reference text, and one file
// per language named by the language's English name, '!', its code letters
// and ".txt" ("German!de.txt"); every file's line k translates line k of
// "english.txt".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ZipReader;

// The archive's resource id and type in the module.
constexpr int kLanguageArchiveId = 111;
constexpr wchar_t kLanguageArchiveType[] = L"BIN";

// The English reference text's entry name.
constexpr wchar_t kEnglishTextName[] = L"english.txt";

// A language code packed from its letters: each byte added as an unsigned
// value, the first in bits 0-7, the second in 8-15, the third in 16-23, the
// fourth in 24-31, a fifth in 0-7 again. "fr" packs to 0x7266; "zhCN" puts
// z, h, C and N in that order from the low byte up.
int32_t PackLanguageCode(const char* letters, size_t count);

struct LanguageEntry {
  // Display name, UTF-8, at most 31 bytes and a NUL.
  char name[32] = {};
  // Packed code of the letters after the '!' up to the first '.'; -1 when
  // nothing follows the '!'; 0 for English.
  int32_t code = 0;
  // The language's entry name in the archive; empty for English.
  std::wstring fileName;

  // The list's order: names compared byte by byte as unsigned bytes.
  static bool NameLess(const LanguageEntry& a, const LanguageEntry& b);
};

// The languages of the archive last listed, English included, in NameLess
// order; kept until process exit.
extern std::vector<LanguageEntry> LanguageList;

// One language of the archive from its entry name and that name's UTF-8
// form: the bytes before the first '!' (at most 31) as its display name, the
// code of the letters after it, name as its file. False, entry unchanged,
// when the UTF-8 form holds no '!': the name could not be converted (ToUtf8
// gives an empty text when it cannot have memory).
bool ReadLanguageEntryName(const std::wstring& name, const std::string& utf8, LanguageEntry& entry);

// Rebuilds LanguageList: English {code 0, no file}, then every entry name of
// reader that holds a '!' and can be converted, then sorted. May throw
// std::bad_alloc.
void BuildLanguageList(const ZipReader& reader);

// The archive entry entryName as NUL-terminated UTF-16 text (UTF-8, a
// leading byte-order mark skipped) in a block to release with free; null
// when the entry cannot be read or memory for it runs out.
wchar_t* ReadZipTextFile(ZipReader& reader, const std::wstring& entryName);

// Takes translations from a language's text paired line by line with the
// English text (both NUL-terminated UTF-16, as ReadZipTextFile gives them;
// split and unescaped in place): every LocalizedStrings entry whose English
// text equals an English line gets the translation of the first such pair,
// the product's names put in; the other entries keep their texts
// (LoadDefaultStrings runs first). May throw std::bad_alloc, leaving the
// translations made so far.
void PairLanguageLines(wchar_t* languageText, wchar_t* englishText);

// PairLanguageLines with entry's file and "english.txt". Nothing changes
// when either file cannot be read.
void LoadLanguageFile(ZipReader& reader, const LanguageEntry& entry);

// The user's packed language codes from the first preferred UI language:
// full = the ISO 639 letters | the ISO 3166 letters << 16, shortCode = the
// ISO 639 letters alone (two bytes each, a missing byte counting as 0).
void GetUserLanguageCodes(int32_t& full, int32_t& shortCode);

// Chooses the language (code < 0: the user's; otherwise code for both the
// full and the short search) in the archive of ModuleHandle, applies its
// file, or the defaults when there is none or it is English, then applies
// the translator's override file beside the host executable (skipped when
// the executable's path does not fit 260 characters). A missing or damaged
// archive leaves the English defaults. May throw std::bad_alloc.
void InitLocalization(int code);
