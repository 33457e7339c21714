// Finding the desktop application's command pipe from its mutexes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// The pipe of an install scope (0 not determined, 1 per-user, 2 per-machine)
// whose application mutex exists: "\\.\pipe\synccmd_sync" while
// "Local\pipesynccmd_sync" exists (scopes 0 and 1), else
// "\\.\pipe\syncsvccmd_sync" while "Global\pipesynccmd_sync" exists (scopes 0
// and 2); empty otherwise.
std::wstring GetCommandPipeName(int32_t scope);
