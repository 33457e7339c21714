/*
 * Supplies an empty LoadMenuTexts, which leaves the texts as they were.
 */
#include "shellext/menu/MenuTexts.h"
void LoadMenuTexts() {}
