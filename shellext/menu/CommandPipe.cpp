/*
 * Tests the Local mutex before the Global one, so scope 0 with both present gives the per-user
 * pipe.
 */
#include "shellext/menu/CommandPipe.h"

#include "sync/util/utilexternal.h"

std::wstring GetCommandPipeName(int32_t scope) {
  if ((scope == 0 || scope == 1) && MutexExists(L"Local\\pipesynccmd_sync")) {
    return L"\\\\.\\pipe\\synccmd_sync";
  }
  if ((scope == 0 || scope == 2) && MutexExists(L"Global\\pipesynccmd_sync")) {
    return L"\\\\.\\pipe\\syncsvccmd_sync";
  }
  return std::wstring();
}
