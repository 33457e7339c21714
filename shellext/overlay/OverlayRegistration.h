// The names under which overlayext's three handlers are known to Explorer.
// Registration always goes under HKEY_LOCAL_MACHINE, whatever RegistryRoot
// says. RegisterServer and UnregisterServer (DllEntry.h) are this DLL's.
#pragma once

#include <string>

// "Talvero Vove 2.7.2".
extern const std::wstring OverlayProductName;
// The overlay identifiers' names begin with " !" so that Explorer, which
// uses only the first overlay handlers in name order, ranks them early.
extern const std::wstring OverlayNameRW;  // " !Talvero Vove 2.7.2RW"
extern const std::wstring OverlayKeyRW;   // ...\ShellIconOverlayIdentifiers\ + name
extern const std::wstring OverlayNameRO;  // " !Talvero Vove 2.7.2RO"
extern const std::wstring OverlayKeyRO;
extern const std::wstring OverlayNameDone;  // " !Talvero Vove 2.7.2Done"
extern const std::wstring OverlayKeyDone;
extern const std::wstring ClassesKeyPrefix;  // "Software\Classes\"
