// Owner of a kernel handle: closed when the owner goes. Both null and
// INVALID_HANDLE_VALUE mean "no handle", since the system's calls report
// failure with one or the other.
#pragma once

#include <windows.h>

#include <utility>

class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
  ~UniqueHandle() { Reset(); }

  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  HANDLE Get() const { return handle_; }
  bool IsValid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  explicit operator bool() const { return IsValid(); }

  // Gives the handle up without closing it.
  HANDLE Release() { return std::exchange(handle_, nullptr); }
  // Closes the handle held and takes another one.
  void Reset(HANDLE handle = nullptr) {
    HANDLE old = std::exchange(handle_, handle);
    if (old != nullptr && old != INVALID_HANDLE_VALUE) CloseHandle(old);
  }

 private:
  HANDLE handle_ = nullptr;
};

// Owner of a search handle of FindFirstFileW / FindFirstFileExW.
class UniqueFindHandle {
 public:
  UniqueFindHandle() = default;
  explicit UniqueFindHandle(HANDLE handle) : handle_(handle) {}
  ~UniqueFindHandle() { Reset(); }

  UniqueFindHandle(UniqueFindHandle&& other) noexcept : handle_(other.Release()) {}
  UniqueFindHandle& operator=(UniqueFindHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueFindHandle(const UniqueFindHandle&) = delete;
  UniqueFindHandle& operator=(const UniqueFindHandle&) = delete;

  HANDLE Get() const { return handle_; }
  bool IsValid() const { return handle_ != INVALID_HANDLE_VALUE; }
  explicit operator bool() const { return IsValid(); }

  HANDLE Release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
  void Reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    HANDLE old = std::exchange(handle_, handle);
    if (old != INVALID_HANDLE_VALUE) FindClose(old);
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Owner of a module loaded with LoadLibrary: freed when the owner goes.
class UniqueModule {
 public:
  UniqueModule() = default;
  explicit UniqueModule(HMODULE module) : module_(module) {}
  ~UniqueModule() { Reset(); }

  UniqueModule(UniqueModule&& other) noexcept : module_(other.Release()) {}
  UniqueModule& operator=(UniqueModule&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueModule(const UniqueModule&) = delete;
  UniqueModule& operator=(const UniqueModule&) = delete;

  HMODULE Get() const { return module_; }
  explicit operator bool() const { return module_ != nullptr; }

  HMODULE Release() { return std::exchange(module_, nullptr); }
  void Reset(HMODULE module = nullptr) {
    HMODULE old = std::exchange(module_, module);
    if (old) FreeLibrary(old);
  }

 private:
  HMODULE module_ = nullptr;
};
