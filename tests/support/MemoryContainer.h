// A DataContainer over a copy of some bytes that ends where an inaccessible
// page begins (a read past the block faults at once), with an error code of
// the test's choosing and a flag that tells when it was destroyed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "support/GuardedBytes.h"
#include "sync/util/DataContainer.h"

class MemoryContainer : public DataContainer {
 public:
  explicit MemoryContainer(const std::string& bytes, uint32_t error = 0, bool* destroyed = nullptr)
      : bytes_(bytes), error_(error), destroyed_(destroyed) {}
  ~MemoryContainer() override {
    if (destroyed_) *destroyed_ = true;
  }

  static std::shared_ptr<DataContainer> Make(const std::string& bytes, uint32_t error = 0) {
    return std::make_shared<MemoryContainer>(bytes, error);
  }

  bool ok() const { return bytes_.ok(); }
  const void* Data() const override { return released_ ? nullptr : bytes_.begin(); }
  uint64_t Size() const override { return released_ ? 0 : bytes_.end() - bytes_.begin(); }
  uint32_t Error() const override { return error_; }
  int Release() override {
    released_ = true;
    return 0;
  }

 private:
  GuardedBytes bytes_;
  uint32_t error_;
  bool* destroyed_;
  bool released_ = false;
};
