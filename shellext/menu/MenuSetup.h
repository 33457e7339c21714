// The context menu's first-use set-up: the texts in the user's language and
// the five labels, once per process, by the first handler object.
#pragma once

#include <cstdint>

// 0 at load; 1 once the texts are loaded and before the labels are read.
extern int32_t MenuSetupDone;

// Loads the texts and the labels the first time; later calls, and calls of
// other threads while the first one runs (they wait for it), do nothing.
// Never throws: without memory the labels that could be made stay.
void RunMenuSetupOnce();
