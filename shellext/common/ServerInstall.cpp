#include "shellext/common/ServerInstall.h"

#include <shlobj.h>

#include <new>

#include "shellext/common/DllEntry.h"
#include "shellext/common/ModuleGlobals.h"
#include "shellext/common/RegistryEntry.h"
#include "sync/util/RegistryKey.h"
#include "sync/util/string/strfmt.h"

namespace {

constexpr wchar_t kNewDllSuffix[] = L"_new.dll";
constexpr size_t kNewDllSuffixLength = 8;

// Writes one entry's value; false with the Win32 error when its key cannot
// be created or the value cannot be set.
bool WriteEntry(const RegistryEntry& entry) {
  const std::wstring key = entry.keyArgument.empty()
                               ? entry.keyFormat
                               : FormatW(entry.keyFormat.c_str(), entry.keyArgument.c_str());
  RegistryKey handle;
  LONG status = handle.Create(entry.root, key.c_str(), KEY_WRITE);
  if (status != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(status));
    return false;
  }
  // The size includes the terminating NUL.
  status = RegSetValueExW(handle.Get(), entry.valueName.c_str(), 0, entry.valueType,
                          reinterpret_cast<const BYTE*>(entry.data.c_str()),
                          static_cast<DWORD>((entry.data.size() + 1) * sizeof(wchar_t)));
  if (status != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(status));
    return false;
  }
  return true;
}

}  // namespace

bool InstallServer() {
  const RegistryEntry* table = RegisterServer();
  // No table (the DLL's path did not fit): the registration that stands is
  // left as it is.
  if (!table) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  // Whatever an earlier registration left is removed before writing.
  UnregisterServer();
  for (const RegistryEntry* entry = table; entry->root; ++entry) {
    // An installer must learn that a handler is not fully registered, so
    // the first failure ends the install.
    if (!WriteEntry(*entry)) return false;
  }
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  return true;
}

STDAPI DllInstall(BOOL install, LPCWSTR commandLine) {
  try {
    const std::wstring line = commandLine ? commandLine : L"";
    // The machine-wide (service) installation; kept for the whole process.
    if (line == L"S") RegistryRoot = HKEY_LOCAL_MACHINE;
    const bool done = install ? InstallServer() : UnregisterServer();
    return done ? S_OK : E_FAIL;
  } catch (const std::bad_alloc&) {
    // No exception leaves an export.
    return E_OUTOFMEMORY;
  }
}

std::wstring MakeRegisteredModulePath(const std::wstring& moduleFileName) {
  const size_t length = moduleFileName.size();
  if (length > kNewDllSuffixLength &&
      moduleFileName.compare(length - kNewDllSuffixLength, kNewDllSuffixLength, kNewDllSuffix) ==
          0) {
    return moduleFileName.substr(0, length - kNewDllSuffixLength) + L".dll";
  }
  return moduleFileName;
}

std::wstring GetRegisteredModulePath() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(ModuleHandle, path, MAX_PATH);
  // A path that fills the buffer was cut: it would name another file.
  if (length == 0 || length >= MAX_PATH) return std::wstring();
  return MakeRegisteredModulePath(std::wstring(path, length));
}
