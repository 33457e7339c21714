/*
 * Builds the registry names of the three overlay handlers at load, describes their registration as
 * a table and deletes the same keys again. RegisterServer itself writes nothing: it only returns
 * the rows. UnregisterServer rebuilds the key paths from the same constants, so the two have to
 * change together. The overlay names contain the version, so only keys named for the version that
 * GetVersionString gives are found and removed.
 */
#include "shellext/overlay/OverlayRegistration.h"

#include <windows.h>
#include <shlobj.h>

#include "shellext/common/ClassId.h"
#include "shellext/common/DllEntry.h"
#include "shellext/common/ProductVersion.h"
#include "shellext/common/RegistryEntry.h"
#include "shellext/common/ServerInstall.h"
#include "sync/util/string/strfmt.h"

namespace {

// The trailing backslash lets a handler's name be appended as it is.
constexpr wchar_t kOverlayIdentifiersKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellIconOverlayIdentifiers\\";
constexpr wchar_t kClassKey[] = L"CLSID\\%s";
constexpr wchar_t kServerKey[] = L"CLSID\\%s\\InprocServer32";

}  // namespace

// Built at load in this order, each from those above it.
const std::wstring OverlayProductName = L"Talvero Vove " + GetVersionString();
const std::wstring OverlayNameRW = L" !" + OverlayProductName + L"RW";
const std::wstring OverlayKeyRW = kOverlayIdentifiersKey + OverlayNameRW;
const std::wstring OverlayNameRO = L" !" + OverlayProductName + L"RO";
const std::wstring OverlayKeyRO = kOverlayIdentifiersKey + OverlayNameRO;
const std::wstring OverlayNameDone = L" !" + OverlayProductName + L"Done";
const std::wstring OverlayKeyDone = kOverlayIdentifiersKey + OverlayNameDone;
const std::wstring ClassesKeyPrefix = L"Software\\Classes\\";

const RegistryEntry* RegisterServer() {
  // A cut path would register another file.
  const std::wstring path = GetRegisteredModulePath();
  // Returns before the static table is built, so a later call that does get a path can still build
  // it.
  if (path.empty()) return nullptr;
  // The %s stays in these keys; each row carries its class id beside them, and a row whose key has
  // no %s leaves that field empty.
  const std::wstring classKey = ClassesKeyPrefix + kClassKey;
  const std::wstring serverKey = ClassesKeyPrefix + kServerKey;
  const std::wstring& rw = ClassIdString(ClassIdIndex::RWFolderOverlay);
  const std::wstring& ro = ClassIdString(ClassIdIndex::ROFolderOverlay);
  const std::wstring& done = ClassIdString(ClassIdIndex::DoneOverlay);
  HKEY const machine = HKEY_LOCAL_MACHINE;
  // Built by the first call only (thread-safe); later calls keep its path.
  static const RegistryEntry table[] = {
      {machine, classKey, L"", REG_SZ, rw, OverlayNameRW},
      {machine, serverKey, L"", REG_SZ, rw, path},
      {machine, serverKey, L"ThreadingModel", REG_SZ, rw, L"Apartment"},
      {machine, OverlayKeyRW, L"", REG_SZ, L"", rw},
      {machine, classKey, L"", REG_SZ, ro, OverlayNameRO},
      {machine, serverKey, L"", REG_SZ, ro, path},
      {machine, serverKey, L"ThreadingModel", REG_SZ, ro, L"Apartment"},
      {machine, OverlayKeyRO, L"", REG_SZ, L"", ro},
      {machine, classKey, L"", REG_SZ, done, OverlayNameDone},
      {machine, serverKey, L"", REG_SZ, done, path},
      {machine, serverKey, L"ThreadingModel", REG_SZ, done, L"Apartment"},
      {machine, OverlayKeyDone, L"", REG_SZ, L"", done},
      {nullptr, L"", L"", REG_SZ, L"", L""},
  };
  // No count is returned: the row with the null root is what marks the end.
  return table;
}

bool UnregisterServer() {
  // Both arrays are read with the same index, so their orders must match.
  const std::wstring* const identifierKeys[] = {&OverlayKeyRW, &OverlayKeyRO, &OverlayKeyDone};
  const ClassIdIndex classes[] = {ClassIdIndex::RWFolderOverlay, ClassIdIndex::ROFolderOverlay,
                                  ClassIdIndex::DoneOverlay};
  for (int i = 0; i < 3; ++i) {
    const std::wstring& id = ClassIdString(classes[i]);
    // A key that is already gone is no failure; InprocServer32 goes before
    // its parent, which RegDeleteKeyW removes only without subkeys.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, identifierKeys[i]->c_str());
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, (ClassesKeyPrefix + FormatW(kServerKey, id.c_str())).c_str());
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, (ClassesKeyPrefix + FormatW(kClassKey, id.c_str())).c_str());
  }
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  return true;
}
