/*
 * Scans the DLL's table in row order and leaves making the factory to the matching row.
 */
#include "shellext/common/ClassObjectTable.h"

#include "shellext/common/DllEntry.h"

HRESULT GetClassObject(const ClassObjectTable& table, REFCLSID rclsid, REFIID riid, void** ppv) {
  // Comes before the pointer check, so even a call with a null ppv does it.
  InitializeModuleOnFirstCall(table.logFileName);
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  for (size_t i = 0; i < table.count; ++i) {
    const ClassObjectEntry& entry = table.entries[i];
    if (IsEqualCLSID(rclsid, MakeClassId(entry.classIndex))) return entry.makeFactory(riid, ppv);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}
