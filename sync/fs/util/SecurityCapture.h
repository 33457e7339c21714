// The security of a file or folder as normalised SDDL texts.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

struct SecurityTexts {
  std::wstring owner;  // "O:" and a SID text
  std::wstring group;  // "G:" and a SID text
  std::wstring dacl;   // "D:", the DACL flags and one entry per ACE
};

// Fills texts from an open handle with READ_CONTROL access; 0 on success,
// else a Win32 error code. clearInheritance is set for a plain file;
// keepInherited keeps the ACEs inherited from the parent.
uint32_t CaptureSecurity(HANDLE handle, SecurityTexts* texts, bool clearInheritance,
                         bool keepInherited);

// Rewrites a DACL text with its inherited entries made explicit and
// repeated entries dropped; false when that cannot be done.
bool NormalizeDaclSddl(std::wstring& sddl);
