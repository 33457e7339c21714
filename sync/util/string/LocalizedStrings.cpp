/*
 * Defines the shared text table, whose entries all start empty.
 */
#include "sync/util/string/LocalizedStrings.h"

std::wstring LocalizedStrings[kLocalizedStringCount];
