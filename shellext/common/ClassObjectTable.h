// The body of every DLL's DllGetClassObject: the DLL lists its classes as
// rows of {class identifier, factory maker}, and adding a class is adding a
// row. A DLL's export is then one line:
//   STDAPI DllGetClassObject(REFCLSID c, REFIID r, void** p) {
//     return GetClassObject(kClassObjects, c, r, p);
//   }
#pragma once

#include <windows.h>

#include <cstddef>

#include "shellext/common/ClassId.h"

// Makes a new class factory and queries it for riid (CreateClassFactory<T>).
using FactoryMaker = HRESULT (*)(REFIID riid, void** ppv);

struct ClassObjectEntry {
  ClassIdIndex classIndex;
  FactoryMaker makeFactory;
};

struct ClassObjectTable {
  const wchar_t* logFileName;  // the DLL's log, with its leading backslash
  const ClassObjectEntry* entries;
  size_t count;
};

// Does the first-call work (InitializeModuleOnFirstCall with the table's log
// name) whatever class is asked for, then hands out a factory of the first
// row whose class identifier is rclsid. E_POINTER for a null ppv;
// CLASS_E_CLASSNOTAVAILABLE (*ppv NULL) for a class of no row.
HRESULT GetClassObject(const ClassObjectTable& table, REFCLSID rclsid, REFIID riid, void** ppv);
