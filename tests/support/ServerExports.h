// A loaded COM server's exports and the objects its class factories make,
// as a host reaches them: for the tests of the built DLLs and for the plain
// host programs that use them without a test framework.
#pragma once

#include <windows.h>
#include <unknwn.h>

namespace serverdll {

// The export name of module as a Function; null when it has none.
template <class Function>
Function Export(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// The product's class identifiers {6B2E0D<index>-A7C4-0002-0702-3E81F5096B2D}.
inline CLSID ClassOf(unsigned index) {
  return {0x6B2E0D00u | index, 0xA7C4, 0x0002, {0x07, 0x02, 0x3E, 0x81, 0xF5, 0x09, 0x6B, 0x2D}};
}

// A new object of the class through the factory of module's
// DllGetClassObject, as COM makes it; null when either cannot be made.
template <class T>
T* CreateThrough(HMODULE module, unsigned classIndex, REFIID riid) {
  using Function = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
  auto getClassObject = Export<Function>(module, "DllGetClassObject");
  IClassFactory* factory = nullptr;
  if (!getClassObject || FAILED(getClassObject(ClassOf(classIndex), IID_IClassFactory,
                                               reinterpret_cast<void**>(&factory)))) {
    return nullptr;
  }
  T* object = nullptr;
  factory->CreateInstance(nullptr, riid, reinterpret_cast<void**>(&object));
  factory->Release();
  return object;
}

}  // namespace serverdll
