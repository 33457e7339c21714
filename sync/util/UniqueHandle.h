// Owners of kernel handles, search handles and loaded modules: each closes
// what it holds when it goes. One template, told by its traits what "no
// handle" is and how to close one.
#pragma once

#include <windows.h>

#include <utility>

template <class Traits>
class UniqueResource {
 public:
  using Type = typename Traits::Type;

  UniqueResource() = default;
  explicit UniqueResource(Type handle) : handle_(handle) {}
  ~UniqueResource() { Reset(); }

  UniqueResource(UniqueResource&& other) noexcept : handle_(other.Release()) {}
  UniqueResource& operator=(UniqueResource&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueResource(const UniqueResource&) = delete;
  UniqueResource& operator=(const UniqueResource&) = delete;

  Type Get() const { return handle_; }
  bool IsValid() const { return Traits::IsValid(handle_); }
  explicit operator bool() const { return IsValid(); }

  // Gives the handle up without closing it.
  Type Release() { return std::exchange(handle_, Traits::None()); }
  // Closes the handle held and takes another one.
  void Reset(Type handle = Traits::None()) {
    Type old = std::exchange(handle_, handle);
    if (Traits::IsValid(old)) Traits::Close(old);
  }

 private:
  Type handle_ = Traits::None();
};

// A kernel handle. Both null and INVALID_HANDLE_VALUE mean "no handle", since
// the system's calls report failure with one or the other.
struct KernelHandleTraits {
  using Type = HANDLE;
  static Type None() { return nullptr; }
  static bool IsValid(Type handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
  static void Close(Type handle) { CloseHandle(handle); }
};
using UniqueHandle = UniqueResource<KernelHandleTraits>;

// A search handle of FindFirstFileW / FindFirstFileExW.
struct FindHandleTraits {
  using Type = HANDLE;
  static Type None() { return INVALID_HANDLE_VALUE; }
  static bool IsValid(Type handle) { return handle != INVALID_HANDLE_VALUE; }
  static void Close(Type handle) { FindClose(handle); }
};
using UniqueFindHandle = UniqueResource<FindHandleTraits>;

// A module loaded with LoadLibrary.
struct ModuleTraits {
  using Type = HMODULE;
  static Type None() { return nullptr; }
  static bool IsValid(Type module) { return module != nullptr; }
  static void Close(Type module) { FreeLibrary(module); }
};
using UniqueModule = UniqueResource<ModuleTraits>;
