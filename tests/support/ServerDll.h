// What the tests of the built DLLs share: the DLL as the build left it,
// Wine's own regsvr32 of this program's architecture, registry values read
// back in this architecture's view, the check that Explorer could load the
// DLL (it imports only system DLLs), and a copy loaded by the test itself
// (its exports and class objects: ServerExports.h).
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/ProcessStart.h"
#include "tests/support/ServerExports.h"

namespace serverdll {

constexpr bool k64Bit = sizeof(void*) == 8;
// Each build registers in its own registry view.
constexpr REGSAM kView = k64Bit ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;

// The DLL at relative (a path from this program's folder, '/' allowed).
inline std::wstring BuiltDll(const wchar_t* relative) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path = self;
  path = path.substr(0, path.rfind(L'\\') + 1) + relative;
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  wchar_t full[MAX_PATH] = {};
  GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
  return full;
}

// Runs regsvr32 of this program's architecture (the prefix is 64-bit: the
// 32-bit one is in the WoW64 system folder) silently with the arguments;
// its exit code, or -1 when it could not run as this architecture.
inline int RunRegsvr32(const std::wstring& arguments) {
  wchar_t folder[MAX_PATH] = {};
  if (k64Bit) {
    GetSystemDirectoryW(folder, MAX_PATH);
  } else {
    GetSystemWow64DirectoryW(folder, MAX_PATH);
  }
  const std::wstring program = std::wstring(folder) + L"\\regsvr32.exe";
  std::wstring commandLine = L"\"" + program + L"\" /s " + arguments;
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!processstart::Start(program.c_str(), &commandLine[0], FALSE, CREATE_SUSPENDED, &startup,
                           &process)) {
    ADD_FAILURE() << "regsvr32 did not start: " << GetLastError();
    return -1;
  }
  BOOL wow64 = FALSE;
  IsWow64Process(process.hProcess, &wow64);
  if (wow64 != (k64Bit ? FALSE : TRUE)) {
    ADD_FAILURE() << "regsvr32 runs as the other architecture";
    TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return -1;
  }
  ResumeThread(process.hThread);
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &code);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

inline std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

// A REG_SZ value of root\key in this architecture's view.
inline bool ReadString(HKEY root, const std::wstring& key, const wchar_t* name,
                       std::wstring* text) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | kView, &handle) != ERROR_SUCCESS) {
    return false;
  }
  wchar_t buffer[1024] = {};
  DWORD size = sizeof(buffer) - sizeof(wchar_t);
  DWORD type = 0;
  LONG status =
      RegQueryValueExW(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(handle);
  *text = buffer;
  return status == ERROR_SUCCESS && type == REG_SZ;
}

inline bool KeyExists(HKEY root, const std::wstring& key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | kView, &handle) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(handle);
  return true;
}

inline bool SamePath(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// Unloads a module whatever number of references this process holds on it
// (COM keeps a DLL without DllCanUnloadNow for the life of the process).
// Not while a menu command's worker runs in it: the worker's own reference
// would go too.
inline void Unload(HMODULE module) {
  wchar_t name[8];
  for (int i = 0; i < 64 && GetModuleFileNameW(module, name, 8) != 0; ++i) FreeLibrary(module);
}
inline void Unload(const std::wstring& path) {
  if (HMODULE module = GetModuleHandleW(path.c_str())) Unload(module);
}

// The five exports in the order of their ordinals, GetExtVersion's 2, and
// imports from the system folder only: Explorer can load only what the
// system has.
inline void ExpectExportsAndSystemImports(const std::wstring& dll) {
  HMODULE module = LoadLibraryW(dll.c_str());
  ASSERT_NE(module, nullptr);
  const char* const exports[] = {"DllGetClassObject", "DllInstall", "DllRegisterServer",
                                 "DllUnregisterServer", "GetExtVersion"};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(exports[i]);
    FARPROC byName = GetProcAddress(module, exports[i]);
    EXPECT_NE(byName, nullptr);
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(i + 1)), byName);
  }
  using GetExtVersionFunction = HRESULT(WINAPI*)(int*);
  auto getExtVersion = Export<GetExtVersionFunction>(module, "GetExtVersion");
  EXPECT_NE(getExtVersion, nullptr);
  if (getExtVersion) {
    int version = 0;
    EXPECT_EQ(getExtVersion(&version), S_OK);
    EXPECT_EQ(version, 2);
  }

  const auto* base = reinterpret_cast<const BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  EXPECT_NE(directory.VirtualAddress, 0u);
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  int imports = 0;
  for (const auto* entry =
           reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
       directory.VirtualAddress != 0 && entry->Name != 0; ++entry) {
    const std::string name = reinterpret_cast<const char*>(base + entry->Name);
    SCOPED_TRACE(name);
    ++imports;
    const std::wstring file = std::wstring(system) + L"\\" + std::wstring(name.begin(), name.end());
    EXPECT_NE(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
    for (const char* foreign : {"libstdc++", "libgcc", "libwinpthread"}) {
      EXPECT_EQ(name.find(foreign), std::string::npos);
    }
  }
  EXPECT_GT(imports, 0);
  FreeLibrary(module);
}

// A copy of the DLL loaded by this process itself, with its exports. A
// fresh load has fresh globals (registry root, install scope, first-use
// set-up). Unloaded, whatever holds it, when the object goes.
class LoadedCopy {
 public:
  explicit LoadedCopy(const std::wstring& path) : module_(LoadLibraryW(path.c_str())) {
    if (!module_) error_ = GetLastError();
  }
  ~LoadedCopy() {
    if (module_) serverdll::Unload(module_);
  }
  LoadedCopy(const LoadedCopy&) = delete;
  LoadedCopy& operator=(const LoadedCopy&) = delete;

  HMODULE module() const { return module_; }
  DWORD error() const { return error_; }

  HRESULT Install(BOOL install, const wchar_t* commandLine) const {
    using Function = HRESULT(WINAPI*)(BOOL, LPCWSTR);
    auto function = Export<Function>(module_, "DllInstall");
    return function ? function(install, commandLine) : E_UNEXPECTED;
  }
  HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** ppv) const {
    using Function = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
    auto function = Export<Function>(module_, "DllGetClassObject");
    return function ? function(clsid, riid, ppv) : E_UNEXPECTED;
  }
  // A new object of the class through its factory, as COM makes it.
  template <class T>
  T* Create(unsigned classIndex, REFIID riid) const {
    return CreateThrough<T>(module_, classIndex, riid);
  }

 private:
  HMODULE module_;
  DWORD error_ = 0;
};

}  // namespace serverdll
