#include "shellext/menu/MenuSetup.h"

#include <windows.h>

#include <new>

#include "shellext/menu/MenuItem.h"
#include "shellext/menu/MenuTexts.h"

int32_t MenuSetupDone = 0;

namespace {

INIT_ONCE SetupOnce = INIT_ONCE_STATIC_INIT;

// Two Explorer threads may make the first handler objects together: the
// one-time block lets the second wait until the labels are there.
BOOL CALLBACK RunSetup(PINIT_ONCE, PVOID, PVOID*) {
  try {
    LoadMenuTexts();
    MenuSetupDone = 1;
    for (MenuItem* item : MenuItems) item->LoadText();
  } catch (const std::bad_alloc&) {
    // The host must not end over a label: the menu shows what was made.
    MenuSetupDone = 1;
  }
  return TRUE;
}

}  // namespace

void RunMenuSetupOnce() { InitOnceExecuteOnce(&SetupOnce, RunSetup, nullptr, nullptr); }
