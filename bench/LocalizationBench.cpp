// Times the set-up of menuext's texts as a process pays for it once, at its
// first context menu: the English tables, the defaults, the language from
// the archive (resource "BIN" 111 of this program, packed by the build) and
// the look for an override file. Beside it, it times the work that the
// set-up cannot avoid, done with the bare calls: opening the archive,
// reading the two entries it needs ("english.txt" and the language's file)
// and converting them from UTF-8 to UTF-16, probing for the override file
// beside the executable, and, for the user's own language, the query of the
// preferred UI language and its ISO names. Each figure is measured in a
// fresh child process of its own, so that every one pays the first touches
// that a host process pays; the median of the runs is shown, with the ratio.
// A last table splits one fresh set-up into its steps, each timed once.
//
// Usage: LocalizationBench [runs] [letters...]   (default: 15 fr ru ja)
// The letters name languages of the archive ("fr" for French!fr.txt); the
// set-up is then run for that code as InitLocalization(code), which asks
// nothing of the user's language. The user's own language (LoadMenuTexts,
// the set-up as Explorer runs it) is timed too when it has a file: under
// Wine run the bench with LC_ALL=fr_FR.UTF-8, say.
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "shellext/common/ModuleGlobals.h"
#include "shellext/menu/EnglishStrings.h"
#include "shellext/menu/LanguageArchive.h"
#include "shellext/menu/LanguageOverride.h"
#include "shellext/menu/MenuTexts.h"
#include "sync/util/ByteVector.h"
#include "sync/util/HeapBlock.h"
#include "sync/util/ResourceData.h"
#include "sync/util/ZipReader.h"
#include "sync/util/string/LocalizedStrings.h"

namespace {

// The user's own language, as the set-up chooses it.
constexpr char kUserLanguage[] = "user";

std::shared_ptr<ResourceData> Archive() {
  return std::make_shared<ResourceData>(GetModuleHandleW(nullptr), kLanguageArchiveId,
                                        kLanguageArchiveType);
}

// The entry the set-up reads for a language, found as it finds it; empty for
// English.
std::wstring ChosenFile(const char* letters) {
  int32_t full = 0;
  int32_t shortCode = 0;
  if (std::strcmp(letters, kUserLanguage) == 0) {
    GetUserLanguageCodes(full, shortCode);
  } else {
    full = shortCode = PackLanguageCode(letters, std::strlen(letters));
  }
  ZipReader reader;
  reader.Open(Archive());
  BuildLanguageList(reader);
  for (int32_t code : {full, shortCode}) {
    for (const LanguageEntry& entry : LanguageList) {
      if (entry.code == code) return entry.fileName;
    }
  }
  return std::wstring();
}

// The user's preferred UI language and its ISO 639 and ISO 3166 names, with
// the bare calls: what the set-up must ask to choose the language.
bool QueryUserLanguage() {
  ULONG count = 0;
  ULONG size = 0;
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) || size == 0) {
    return false;
  }
  std::vector<wchar_t> languages(size);
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, languages.data(), &size)) {
    return false;
  }
  wchar_t language[32];
  wchar_t country[32];
  return GetLocaleInfoEx(languages.data(), LOCALE_SISO639LANGNAME, language, 32) != 0 &&
         GetLocaleInfoEx(languages.data(), LOCALE_SISO3166CTRYNAME, country, 32) != 0;
}

// One archive entry read and converted from UTF-8 to UTF-16.
bool ReadAndWiden(ZipReader& reader, const std::wstring& name, std::vector<wchar_t>& text) {
  ByteVector bytes;
  if (!reader.ReadFile(name, bytes) || bytes.size() > INT_MAX) return false;
  const char* data = reinterpret_cast<const char*>(bytes.data());
  const int count = static_cast<int>(bytes.size());
  const int units = MultiByteToWideChar(CP_UTF8, 0, data, count, nullptr, 0);
  text.resize(static_cast<size_t>(units) + 1);
  return units > 0 && MultiByteToWideChar(CP_UTF8, 0, data, count, text.data(), units) == units;
}

// The look for the translator's override file beside the executable (there
// is none here).
void ProbeOverrideFile() {
  wchar_t host[MAX_PATH + 16];
  const DWORD length = GetModuleFileNameW(nullptr, host, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  std::wcscat(host, kOverrideSuffix);
  HANDLE file = CreateFileW(host, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

// One child's measurement, in seconds; prints it for the parent.
int RunChild(const char* mode, const char* letters) {
  double elapsed = 0;
  if (std::strcmp(mode, "setup") == 0) {
    const bool user = std::strcmp(letters, kUserLanguage) == 0;
    const int32_t code = user ? -1 : PackLanguageCode(letters, std::strlen(letters));
    const double start = Now();
    if (user) {
      if (!LoadMenuTexts()) return 2;
    } else {
      BuildEnglishStrings();
      LoadDefaultStrings();
      InitLocalization(code);
    }
    elapsed = Now() - start;
    // A language with a file must show in the labels.
    if (!ChosenFile(letters).empty() && LocalizedStrings[259] == L"Cancel receiving") return 3;
  } else if (std::strcmp(mode, "required") == 0 || std::strcmp(mode, "required+ui") == 0) {
    // The parent names the file ("-" for none): finding it is the set-up's
    // work, not the baseline's.
    std::wstring file;
    if (std::strcmp(letters, "-") != 0) {
      for (const char* c = letters; *c; ++c) file += static_cast<wchar_t>(*c);
    }
    const double start = Now();
    if (std::strcmp(mode, "required+ui") == 0 && !QueryUserLanguage()) return 2;
    ZipReader reader;
    reader.Open(Archive());
    if (!file.empty()) {
      std::vector<wchar_t> english;
      std::vector<wchar_t> language;
      if (!ReadAndWiden(reader, kEnglishTextName, english) ||
          !ReadAndWiden(reader, file, language)) {
        return 2;
      }
    }
    ProbeOverrideFile();
    elapsed = Now() - start;
  } else if (std::strcmp(mode, "steps") == 0) {
    // The set-up's steps one after the other, as InitLocalization runs them
    // with LoadLanguageFile's reads and pairing apart.
    const int32_t code = PackLanguageCode(letters, std::strlen(letters));
    double t[9];
    t[0] = Now();
    BuildEnglishStrings();
    t[1] = Now();
    LoadDefaultStrings();
    t[2] = Now();
    int32_t full = 0;
    int32_t shortCode = 0;
    GetUserLanguageCodes(full, shortCode);
    t[3] = Now();
    ZipReader reader;
    reader.Open(Archive());
    BuildLanguageList(reader);
    t[4] = Now();
    const LanguageEntry* chosen = nullptr;
    for (const LanguageEntry& entry : LanguageList) {
      if (entry.code == code && !chosen) chosen = &entry;
    }
    if (!chosen || chosen->fileName.empty()) return 2;
    HeapBlock<wchar_t> text(ReadZipTextFile(reader, chosen->fileName));
    t[5] = Now();
    HeapBlock<wchar_t> englishText(ReadZipTextFile(reader, kEnglishTextName));
    t[6] = Now();
    if (!text || !englishText) return 2;
    PairLanguageLines(text.get(), englishText.get());
    t[7] = Now();
    std::wstring host;
    if (GetHostExecutablePath(host)) ApplyLanguageOverrideFile((host + kOverrideSuffix).c_str());
    t[8] = Now();
    for (int i = 1; i < 9; ++i) std::printf("%.9f ", t[i] - t[i - 1]);
    std::printf("\n");
    return 0;
  }
  std::printf("%.9f\n", elapsed);
  return 0;
}

// Runs this program as a child in mode with argument and returns the numbers
// it printed.
std::vector<double> RunInChild(const char* mode, const std::wstring& argument) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  wchar_t commandLine[2 * MAX_PATH];
  std::swprintf(commandLine, 2 * MAX_PATH, L"\"%ls\" --child %hs \"%ls\"", self, mode,
                argument.c_str());

  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  std::vector<double> numbers;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return numbers;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process = {};
  const BOOL started = CreateProcessW(self, commandLine, nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &process);
  CloseHandle(writeEnd);
  std::string output;
  char chunk[256];
  DWORD got = 0;
  while (started && ReadFile(readEnd, chunk, sizeof(chunk), &got, nullptr) && got > 0) {
    output.append(chunk, got);
  }
  CloseHandle(readEnd);
  if (!started) return numbers;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 1;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (exitCode != 0) return numbers;
  const char* at = output.c_str();
  char* end = nullptr;
  for (double value = std::strtod(at, &end); end != at; value = std::strtod(at, &end)) {
    numbers.push_back(value);
    at = end;
  }
  return numbers;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "--child") == 0) {
    ModuleHandle = GetModuleHandleW(nullptr);
    return RunChild(argv[2], argv[3]);
  }
  ModuleHandle = GetModuleHandleW(nullptr);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  std::vector<const char*> languages;
  for (int i = 2; i < argc; ++i) languages.push_back(argv[i]);
  if (languages.empty()) languages = {"fr", "ru", "ja"};

  const std::wstring userFile = ChosenFile(kUserLanguage);
  std::vector<const char*> rows;
  if (!userFile.empty()) rows.push_back(kUserLanguage);
  rows.insert(rows.end(), languages.begin(), languages.end());

  std::printf("set-up of menuext's texts, one per fresh process, median of %d processes\n", runs);
  if (userFile.empty()) {
    std::printf("(the user's UI language has no file here; under Wine set LC_ALL to time it)\n");
  }
  std::printf("%-32s %10s %10s %7s\n", "language file", "set-up", "required", "ratio");
  int failed = 0;
  for (const char* letters : rows) {
    const std::wstring file = ChosenFile(letters);
    const std::wstring wideLetters(letters, letters + std::strlen(letters));
    // Only the user's own language is chosen by asking for it.
    const char* required = letters == kUserLanguage ? "required+ui" : "required";
    std::vector<double> setups;
    std::vector<double> requireds;
    for (int run = 0; run < runs; ++run) {
      // Alternated, so that both see the machine in the same state.
      std::vector<double> setup = RunInChild("setup", wideLetters);
      std::vector<double> bare = RunInChild(required, file.empty() ? L"-" : file);
      if (setup.size() != 1 || bare.size() != 1) {
        ++failed;
        continue;
      }
      setups.push_back(setup[0]);
      requireds.push_back(bare[0]);
    }
    char label[64];
    std::snprintf(label, sizeof(label), "%s%ls", letters == kUserLanguage ? "user: " : "",
                  file.empty() ? L"(English)" : file.c_str());
    const double setup = Median(setups);
    const double bare = Median(requireds);
    std::printf("%-32s %7.0f us %7.0f us %7.2f\n", label, setup * 1e6, bare * 1e6,
                bare > 0 ? setup / bare : 0);
  }

  std::printf("\nsteps of one fresh set-up (median of %d processes), microseconds\n", runs);
  const char* steps[] = {"English tables", "defaults",     "user's codes", "archive + list",
                         "language text",  "english text", "pairing",      "override look"};
  for (const char* letters : languages) {
    std::vector<std::vector<double>> columns(8);
    for (int run = 0; run < runs; ++run) {
      std::vector<double> times =
          RunInChild("steps", std::wstring(letters, letters + std::strlen(letters)));
      if (times.size() != 8) {
        ++failed;
        continue;
      }
      for (int i = 0; i < 8; ++i) columns[i].push_back(times[i]);
    }
    std::printf("%s:", letters);
    for (int i = 0; i < 8; ++i) std::printf("  %s %.0f", steps[i], Median(columns[i]) * 1e6);
    std::printf("\n");
  }
  if (failed) std::fprintf(stderr, "%d child runs failed\n", failed);
  return failed ? 1 : 0;
}
