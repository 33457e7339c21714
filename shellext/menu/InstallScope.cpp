#include "shellext/menu/InstallScope.h"

#include <windows.h>

#include "shellext/common/ModuleGlobals.h"
#include "shellext/menu/InstallLocation.h"
#include "sync/fs/util/PathVector.h"
#include "sync/util/UniqueHandle.h"

int32_t InstallScope = kScopeUndetermined;

namespace {

// Opened with no access rights and every sharing mode: only the identity is
// read, and a DLL that Explorer has loaded is still opened.
bool ReadIdentity(const std::wstring& path, BY_HANDLE_FILE_INFORMATION* information) {
  UniqueHandle file(CreateFileW(path.c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr));
  return file && GetFileInformationByHandle(file.Get(), information);
}

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

int32_t DetermineInstallScope(const std::wstring& userLocation, const std::wstring& machineLocation,
                              const std::wstring& modulePath) {
  if (userLocation.empty()) {
    return machineLocation.empty() ? kScopeUndetermined : kScopePerMachine;
  }
  if (machineLocation.empty()) return kScopePerUser;
  // Both installations exist: the one this file belongs to decides.
  BY_HANDLE_FILE_INFORMATION self;
  if (!ReadIdentity(modulePath, &self)) return kScopeUndetermined;
  const std::wstring name = FileNamePart(modulePath.c_str());
  const struct {
    const std::wstring& location;
    int32_t scope;
  } candidates[] = {{userLocation, kScopePerUser}, {machineLocation, kScopePerMachine}};
  for (const auto& candidate : candidates) {
    // The backslash is added even after one that ends the location.
    BY_HANDLE_FILE_INFORMATION other;
    if (ReadIdentity(candidate.location + L"\\" + name, &other) && SameFile(self, other)) {
      return candidate.scope;
    }
  }
  return kScopeUndetermined;
}

void UpdateInstallScope() {
  if (InstallScope != kScopeUndetermined) return;
  InstallScope = DetermineInstallScope(GetInstallLocation(HKEY_CURRENT_USER),
                                       GetInstallLocation(HKEY_LOCAL_MACHINE), ModulePath);
}
