// Where the desktop application is installed, from its Uninstall key.
#pragma once

#include <windows.h>

#include <string>

// "InstallLocation" under root's Uninstall key of the application
// ("Software\Microsoft\Windows\CurrentVersion\Uninstall\Talvero Vove"),
// from the 64-bit registry view, else the 32-bit one; empty when missing,
// not REG_SZ or longer than 259 characters.
std::wstring GetInstallLocation(HKEY root);

// The desktop application's executable in an install location.
std::wstring DesktopAppPath(const std::wstring& installLocation);
