// One record of a DLL's registration table: a registry value to write. A
// table is an array of them ended by an entry whose root is null.
#pragma once

#include <windows.h>

#include <string>

struct RegistryEntry {
  HKEY root;                 // predefined root key; null ends the table
  std::wstring keyFormat;    // key path under root; a format with one "%s" when keyArgument is set
  std::wstring valueName;    // empty for the key's default value
  DWORD valueType;           // REG_SZ in every table
  std::wstring keyArgument;  // text put in place of the "%s"; empty when keyFormat is the path
  std::wstring data;         // the value's text
};
