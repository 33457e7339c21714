// The one class-factory class of the DLLs: DllGetClassObject makes a new
// factory for every call, and CreateInstance makes a T. T is a COM class with
// a default constructor whose reference count starts at 0; a DLL whose T needs
// other creation steps specialises ClassFactory<T>::CreateInstance. A null
// ppv is E_POINTER before anything is written or made: a host that breaks
// COM's contract must not crash in this DLL.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <cstdint>
#include <new>

#include "shellext/common/RefCounter.h"

template <class T>
class ClassFactory : public IClassFactory, public RefCounter {
 public:
  ClassFactory() = default;
  ~ClassFactory() override = default;

  ClassFactory(const ClassFactory&) = delete;
  ClassFactory& operator=(const ClassFactory&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *ppv = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }

  STDMETHODIMP_(ULONG) AddRef() override { return AddReference(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseReference(); }

  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;

  // No lock count: the DLL is never unloaded on request.
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

template <class T>
HRESULT ClassFactory<T>::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  T* object = nullptr;
  try {
    object = new T();
  } catch (const std::bad_alloc&) {
    // What the construction did is undone; no exception leaves a COM method.
    return E_OUTOFMEMORY;
  }
  HRESULT result = object->QueryInterface(riid, ppv);
  // Its count is still 0: it is deleted directly, not released.
  if (result == E_NOINTERFACE) delete object;
  return result;
}

// The part of DllGetClassObject after the class is chosen: makes a new
// factory of T and queries it for riid. A factory that does not offer riid
// is deleted again (E_NOINTERFACE); without memory: E_OUTOFMEMORY. *ppv is
// NULL on every failure; a null ppv is E_POINTER, nothing made.
template <class T>
HRESULT CreateClassFactory(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  ClassFactory<T>* factory = nullptr;
  try {
    factory = new ClassFactory<T>();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  HRESULT result = factory->QueryInterface(riid, ppv);
  if (result == E_NOINTERFACE) delete factory;
  return result;
}
