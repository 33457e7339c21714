// The set-up of menuext's texts, run once per process before the menu labels
// are read.
#pragma once

// Builds the English tables, loads the English defaults into
// LocalizedStrings, then the user's language from the archive and the
// translator's override file (BuildEnglishStrings, LoadDefaultStrings,
// InitLocalization(-1)). Never throws and never ends the process: when
// memory runs out the texts stay as far as they were loaded (the English
// ones, or empty when even those could not be built) and the result is
// false.
bool LoadMenuTexts();
