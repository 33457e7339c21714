// The process-wide table of user-visible texts, beside the formatter whose
// size conversion takes its unit names from entries 1 to 6 (entry 0, the byte
// unit, is never chosen). menuext's localisation fills it; in overlayext
// every entry stays empty.
#pragma once

#include <string>

constexpr int kLocalizedStringCount = 309;

// Built as kLocalizedStringCount empty strings when the module loads
// (InitLocalizedStrings is this table's static initialisation) and destroyed
// at process exit. No entry ever holds a NUL. Read without a lock: the
// writers run before any reader needs the texts.
extern std::wstring LocalizedStrings[kLocalizedStringCount];
