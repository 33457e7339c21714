// Which installation this DLL belongs to, which decides the command pipe the
// menu talks to: 0 not determined, 1 per-user installation, 2 per-machine
// (service) installation.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t kScopeUndetermined = 0;
constexpr int32_t kScopePerUser = 1;
constexpr int32_t kScopePerMachine = 2;

// Process-wide; 0 at load, set by handler constructions while it is 0, then
// never changed. Every writer computes the same value for one installation.
extern int32_t InstallScope;

// The scope from the two install locations (per-user, per-machine) and this
// DLL's file: only one location gives its scope; with both, the location
// that holds this very file (same volume and file index as modulePath; the
// per-user one first) does; otherwise 0.
int32_t DetermineInstallScope(const std::wstring& userLocation, const std::wstring& machineLocation,
                              const std::wstring& modulePath);

// While InstallScope is 0: DetermineInstallScope with the locations of
// HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE and ModulePath, kept in
// InstallScope.
void UpdateInstallScope();
