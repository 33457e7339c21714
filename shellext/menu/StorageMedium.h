// Owner of the storage medium that a data object's GetData handed over:
// released with ReleaseStgMedium (which honours pUnkForRelease) when the
// owner goes, whatever its type.
#pragma once

#include <objidl.h>
#include <ole2.h>

class StorageMedium {
 public:
  StorageMedium() = default;
  ~StorageMedium() { Reset(); }
  StorageMedium(const StorageMedium&) = delete;
  StorageMedium& operator=(const StorageMedium&) = delete;

  // GetData's answer; the medium is held only when it succeeded (a failed
  // call hands nothing over, whatever it left in the structure).
  HRESULT GetFrom(IDataObject* source, FORMATETC* format) {
    Reset();
    const HRESULT result = source->GetData(format, &medium_);
    if (SUCCEEDED(result)) {
      held_ = true;
    } else {
      medium_ = STGMEDIUM();
    }
    return result;
  }
  const STGMEDIUM& Get() const { return medium_; }

  void Reset() {
    if (held_) ReleaseStgMedium(&medium_);
    held_ = false;
    medium_ = STGMEDIUM();
  }

 private:
  STGMEDIUM medium_ = {};
  bool held_ = false;
};
