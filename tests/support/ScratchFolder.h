// A uniquely named folder under the temporary folder, removed with all its
// content (named streams included) when the object goes, and small helpers
// that put files and streams in it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

class ScratchFolder {
 public:
  ScratchFolder() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    static LONG counter = 0;
    for (;;) {
      wchar_t name[64];
      wsprintfW(name, L"scratch-%lu-%lu-%ld", GetCurrentProcessId(), GetTickCount(),
                InterlockedIncrement(&counter));
      path_ = std::wstring(temp) + name;
      if (CreateDirectoryW(path_.c_str(), nullptr)) break;
      if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
  }
  ~ScratchFolder() { RemoveTree(path_); }

  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::wstring& path() const { return path_; }
  // path() + "\" + relative.
  std::wstring operator/(const std::wstring& relative) const { return path_ + L"\\" + relative; }

  // Makes every folder on the way to folder (an absolute path).
  static bool MakeFolders(const std::wstring& folder) {
    for (size_t at = folder.find(L'\\', 3);; at = folder.find(L'\\', at + 1)) {
      std::wstring part = folder.substr(0, at);
      if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        return false;
      }
      if (at == std::wstring::npos) return true;
    }
  }

  // Makes folders of 40-character names below base (an absolute path) until
  // the path is at least length characters long; returns it in its "\\?\"
  // form, or empty when a folder cannot be made.
  static std::wstring MakeLongFolder(const std::wstring& base, size_t length) {
    std::wstring folder = L"\\\\?\\" + base;
    while (folder.size() < length) {
      folder += L"\\" + std::wstring(40, L'd');
      if (!CreateDirectoryW(folder.c_str(), nullptr)) return std::wstring();
    }
    return folder;
  }

  // Makes levels nested folders of one-letter names below base (an absolute
  // path): the most components for the length. Returns the deepest in its
  // "\\?\" form, or empty when a folder cannot be made.
  static std::wstring MakeDeepFolder(const std::wstring& base, size_t levels) {
    std::wstring folder = L"\\\\?\\" + base;
    for (size_t level = 0; level < levels; ++level) {
      folder += L"\\d";
      if (!CreateDirectoryW(folder.c_str(), nullptr)) return std::wstring();
    }
    return folder;
  }

  // Removes the levels folders that MakeDeepFolder returned deepest of, with
  // what the deepest holds, from the bottom up: RemoveTree would go down one
  // call per level.
  static void RemoveDeepFolder(std::wstring deepest, size_t levels) {
    RemoveTree(deepest);
    for (size_t level = 1; level < levels; ++level) {
      deepest.resize(deepest.size() - 2);
      RemoveDirectoryW(deepest.c_str());
    }
  }

  // Writes bytes as the whole content of path, which may be long
  // ("\\?\..."), a named stream ("...:stream") included; its folder must
  // exist.
  static bool WriteContent(const std::wstring& path, const std::string& bytes) {
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = bytes.empty() ||
              WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(handle);
    return ok && written == bytes.size();
  }

  // Writes bytes as the whole content of a file or of a named stream
  // ("file:stream"), making the folders on the way.
  static bool WriteBytes(const std::wstring& target, const std::string& bytes) {
    size_t colon = target.find(L':', 2);
    std::wstring file = colon == std::wstring::npos ? target : target.substr(0, colon);
    size_t slash = file.find_last_of(L'\\');
    if (slash != std::wstring::npos && !MakeFolders(file.substr(0, slash))) return false;
    return WriteContent(target, bytes);
  }

  // Makes a file of the given size without writing its content (sparse where
  // the file system allows).
  static bool MakeSizedFile(const std::wstring& target, uint64_t size) {
    HANDLE handle = CreateFileW(target.c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    BOOL ok = SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
    CloseHandle(handle);
    return ok;
  }

  static bool ReadBytes(const std::wstring& target, std::string* bytes) {
    bytes->clear();
    HANDLE handle = CreateFileW(target.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    char chunk[65536];
    DWORD got = 0;
    while (ReadFile(handle, chunk, sizeof(chunk), &got, nullptr) && got > 0)
      bytes->append(chunk, got);
    CloseHandle(handle);
    return true;
  }

  static bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  static bool IsFolder(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  static void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        std::wstring child = folder + L"\\" + name;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          RemoveTree(child);
        } else {
          SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
          DeleteFileW(child.c_str());
        }
      } while (FindNextFileW(search, &entry));
      FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
  }

 private:
  std::wstring path_;
};
