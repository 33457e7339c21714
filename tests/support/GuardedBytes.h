// A writable copy of some bytes that ends exactly where an inaccessible page
// begins: code that reads even one byte past the end faults at once.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>

class GuardedBytes {
 public:
  explicit GuardedBytes(const std::string& bytes) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    size_t page = info.dwPageSize;
    size_t dataPages = (bytes.size() + page - 1) / page;
    if (dataPages == 0) dataPages = 1;
    size_t total = (dataPages + 1) * page;
    base_ =
        static_cast<char*>(VirtualAlloc(nullptr, total, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (base_ == nullptr) return;
    char* guard = base_ + dataPages * page;
    DWORD previous = 0;
    if (!VirtualProtect(guard, page, PAGE_NOACCESS, &previous)) return;
    end_ = guard;
    begin_ = guard - bytes.size();
    if (!bytes.empty()) std::memcpy(begin_, bytes.data(), bytes.size());
  }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;
  ~GuardedBytes() {
    if (base_ != nullptr) VirtualFree(base_, 0, MEM_RELEASE);
  }

  bool ok() const { return end_ != nullptr; }
  char* begin() const { return begin_; }
  char* end() const { return end_; }
  std::string str() const { return std::string(begin_, end_); }

 private:
  char* base_ = nullptr;
  char* begin_ = nullptr;
  char* end_ = nullptr;
};
