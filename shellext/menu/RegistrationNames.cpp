/*
 * Derives the names of the two handlers' registration from the registry root, then lays them out
 * as a table to write and as a list of keys to delete. Both start from GetRegistrationNames for
 * the same root, so removal finds the keys that registration made as long as the version in the
 * handler name is unchanged. Nothing here touches the registry itself.
 */
#include "shellext/menu/RegistrationNames.h"

#include "shellext/common/ClassId.h"
#include "shellext/common/ModuleGlobals.h"
#include "shellext/common/ProductVersion.h"
#include "sync/util/string/strfmt.h"

namespace {

// The %s takes a class identifier; the other two keys lie below this one.
constexpr wchar_t kClassKey[] = L"Software\\Classes\\CLSID\\%s";
constexpr wchar_t kServerKey[] = L"Software\\Classes\\CLSID\\%s\\InprocServer32";
constexpr wchar_t kSettingsKey[] = L"Software\\Classes\\CLSID\\%s\\Settings";

}  // namespace

RegistrationNames GetRegistrationNames(HKEY root) {
  const bool machine = root == HKEY_LOCAL_MACHINE;
  RegistrationNames names;
  // HKEY_CLASSES_ROOT merges both hives and prefers the per-user key where paths match; a
  // different name for each root keeps both menu handlers' keys visible there.
  names.handlerName =
      std::wstring(L"Talvero Vove") + (machine ? L" Service " : L" ") + GetVersionString();
  names.allFilesMenuKey =
      L"Software\\Classes\\*\\shellex\\ContextMenuHandlers\\" + names.handlerName;
  names.shortcutMenuKey =
      L"Software\\Classes\\lnkfile\\shellex\\ContextMenuHandlers\\" + names.handlerName;
  names.folderMenuKey =
      L"Software\\Classes\\Directory\\shellex\\ContextMenuHandlers\\" + names.handlerName;
  // No handler name in this path, so it is the same under either root; only the class identifier
  // stored in it differs.
  names.iconHandlerKey = L"Software\\Classes\\Talvero Vove\\shellex\\IconHandler";
  names.menuClassId =
      ClassIdString(machine ? ClassIdIndex::ContextMenuMachine : ClassIdIndex::ContextMenuUser);
  names.iconClassId =
      ClassIdString(machine ? ClassIdIndex::FileIconMachine : ClassIdIndex::FileIconUser);
  return names;
}

RegistrationNames GetRegistrationNames() { return GetRegistrationNames(RegistryRoot); }

std::vector<RegistryEntry> MakeMenuRegistrationTable(HKEY root, const std::wstring& modulePath) {
  const RegistrationNames names = GetRegistrationNames(root);
  // Rows whose key has a %s carry the class identifier for it in the fifth field; rows with a
  // finished path leave that field empty.
  return {
      {root, kClassKey, L"", REG_SZ, names.menuClassId, names.handlerName},
      {root, kServerKey, L"", REG_SZ, names.menuClassId, modulePath},
      {root, kServerKey, L"ThreadingModel", REG_SZ, names.menuClassId, L"Apartment"},
      {root, names.allFilesMenuKey, L"", REG_SZ, L"", names.menuClassId},
      {root, names.shortcutMenuKey, L"", REG_SZ, L"", names.menuClassId},
      {root, names.folderMenuKey, L"", REG_SZ, L"", names.menuClassId},
      {root, kClassKey, L"", REG_SZ, names.iconClassId, names.handlerName},
      {root, kServerKey, L"", REG_SZ, names.iconClassId, modulePath},
      {root, kServerKey, L"ThreadingModel", REG_SZ, names.iconClassId, L"Apartment"},
      {root, names.iconHandlerKey, L"", REG_SZ, L"", names.iconClassId},
      {nullptr, L"", L"", REG_SZ, L"", L""},
  };
}

std::vector<std::wstring> MenuRegistrationKeys(HKEY root) {
  const RegistrationNames names = GetRegistrationNames(root);
  // Borrowed from names, which has to outlive the FormatW calls below.
  const wchar_t* menu = names.menuClassId.c_str();
  const wchar_t* icon = names.iconClassId.c_str();
  // "Settings" goes although nothing here writes it; the file class's own
  // keys ("Talvero Vove\shellex") are the application installer's.
  return {
      names.allFilesMenuKey,     names.shortcutMenuKey,       names.folderMenuKey,
      FormatW(kServerKey, menu), FormatW(kSettingsKey, menu), FormatW(kClassKey, menu),
      names.iconHandlerKey,      FormatW(kServerKey, icon),   FormatW(kClassKey, icon),
  };
}
