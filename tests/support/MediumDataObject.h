// A data object whose GetData answers with whatever medium a test makes: of
// any type, with any handle, or a failure. The medium's pUnkForRelease is a
// counted object, so a test sees whether the reader released it, and how
// often; the test owns what the medium's handle names.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <functional>
#include <utility>

#include "tests/support/DataObjectBase.h"

class ReleaseCounter : public IUnknown {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown)) return E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
  STDMETHODIMP_(ULONG) Release() override { return --references; }
  // One reference per medium handed out, given up by ReleaseStgMedium.
  ULONG references = 0;
};

class MediumDataObject : public DataObjectBase {
 public:
  // make fills the medium (all zero before) and gives GetData's answer.
  explicit MediumDataObject(std::function<HRESULT(STGMEDIUM*)> make) : make_(std::move(make)) {}

  STDMETHODIMP GetData(FORMATETC*, STGMEDIUM* medium) override {
    *medium = STGMEDIUM();
    const HRESULT result = make_(medium);
    if (SUCCEEDED(result)) {
      medium->pUnkForRelease = &counter;
      counter.AddRef();
    }
    return result;
  }

  ReleaseCounter counter;

 private:
  std::function<HRESULT(STGMEDIUM*)> make_;
};
