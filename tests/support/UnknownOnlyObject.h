// The smallest counted COM object on the runtime: IUnknown only, for tests
// of the class factory and of a test DLL built on the runtime.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <cstdint>

#include "shellext/common/RefCountedObject.h"

class UnknownOnlyObject : public IUnknown, public RefCountedObject {
 public:
  virtual ~UnknownOnlyObject() = default;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown)) return E_NOINTERFACE;
    *ppv = static_cast<IUnknown*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refCount); }
  STDMETHODIMP_(ULONG) Release() override {
    int32_t count = --refCount;
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
  }

  int32_t refCount = 0;
};
