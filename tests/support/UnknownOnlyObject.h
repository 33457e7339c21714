// The smallest counted COM object on the runtime: IUnknown only, for tests
// of the class factory and of a test DLL built on the runtime.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include "shellext/common/RefCounter.h"

class UnknownOnlyObject : public IUnknown, public RefCounter {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown)) return E_NOINTERFACE;
    *ppv = static_cast<IUnknown*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return AddReference(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseReference(); }
};
