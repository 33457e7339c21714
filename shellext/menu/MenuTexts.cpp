#include "shellext/menu/MenuTexts.h"

#include <new>

#include "shellext/menu/EnglishStrings.h"
#include "shellext/menu/LanguageArchive.h"

bool LoadMenuTexts() {
  // Explorer is the host: running out of memory must not end it.
  try {
    BuildEnglishStrings();
    LoadDefaultStrings();
    InitLocalization(-1);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}
