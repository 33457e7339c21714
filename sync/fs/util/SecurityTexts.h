// The security of a file or folder as normalised SDDL texts: owner, primary
// group and a reduced DACL whose accounts are written as full SID texts,
// never as two-letter aliases. Every edit is made on an in-memory copy of a
// descriptor; the file's own security is never changed.
#pragma once

#include <windows.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

struct SecurityTexts {
  std::wstring owner;  // "O:" and a SID text
  std::wstring group;  // "G:" and a SID text
  std::wstring dacl;   // "D:", the DACL flags and one entry per ACE
};

// Fills texts from an open handle with READ_CONTROL access; 0 on success,
// else a Win32 error code (the texts stay empty when the descriptor cannot
// be read). clearInheritance is set for a plain file; keepInherited keeps
// the ACEs inherited from the parent.
uint32_t CaptureSecurity(HANDLE handle, SecurityTexts* texts, bool clearInheritance,
                         bool keepInherited);

// The part of CaptureSecurity after the descriptor was read: reduces the
// DACL of descriptor in place (it must be writable) and converts owner,
// group and DACL into texts. The descriptor stays with the caller.
uint32_t CaptureSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, SecurityTexts* texts,
                                   bool clearInheritance, bool keepInherited);

// Rewrites a DACL text with its inherited entries made explicit and those
// that repeat an explicit entry dropped; the result holds the DACL only.
// False for an unparsable text or a failed conversion (sddl unchanged).
bool NormalizeDaclSddl(std::wstring& sddl);

// One conversion of the parts named by information into text; 0 on
// success, else the Win32 error code with text unchanged.
uint32_t SecurityDescriptorToSddl(PSECURITY_DESCRIPTOR descriptor, SECURITY_INFORMATION information,
                                  std::wstring* text);

// Replaces the account aliases of a DACL text by full SID texts in place;
// false, with the text unchanged, when the result does not parse.
bool CanonicalizeDaclSddl(std::wstring& sddl);

// An "O:" or "G:" text with its SID text made canonical.
std::wstring CanonicalOwnerGroupText(const std::wstring& text);

// The full SID text of a SID text or alias ("BA" gives "S-1-5-32-544");
// the input itself when it does not convert.
std::wstring CanonicalSidText(const std::wstring& sid);

// The account field of every SDDL entry that writes its account as a letter
// alias, left to right; an empty account gives an empty text.
std::vector<std::wstring> FindSddlAccountFields(const std::wstring& sddl);

// The account-field pattern: an opening parenthesis, five fields that end
// with a semicolon, then a field of capital letters (group 1) closed by a
// semicolon or a parenthesis.
std::wregex MakeSddlAceRegex();

// The ACEs of acl that lack INHERITED_ACE, in ACL order, as pointers into
// acl; an ACE that cannot be read is skipped.
std::vector<const ACE_HEADER*> CollectExplicitAces(PACL acl);

// True when list holds an ACE equal to ace: the same type and flags and,
// for allowed and denied ACEs, the same mask and SID; for other types the
// same body.
bool AceEqualsAny(const ACE_HEADER* ace, const std::vector<const ACE_HEADER*>& list);
