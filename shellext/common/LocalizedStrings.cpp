// Kept apart from the localisation code so that the foundation library's
// formatter finds the table in every program, filled or not.
#include "shellext/common/LocalizedStrings.h"

std::wstring LocalizedStrings[kLocalizedStringCount];
