#include "sync/fs/util/SecurityTexts.h"

#include <aclapi.h>
#include <sddl.h>

#include <cstring>

namespace {

constexpr SECURITY_INFORMATION kCapturedParts =
    OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

// Frees a descriptor, a SID or a string that advapi32 allocated.
struct LocalMemory {
  void* block;
  ~LocalMemory() {
    if (block) LocalFree(block);
  }
};

// The capture's reduction of a DACL, in place: inherited entries go unless
// kept, a plain file's entries lose their inheritance, a lone
// no-propagate bit goes, and an entry that repeats an earlier one goes.
// Deletions happen only at or after the current index, so the kept entries
// never move and may be held as pointers into the ACL.
uint32_t ReduceDacl(PACL acl, bool clearInheritance, bool keepInherited) {
  std::vector<const ACE_HEADER*> kept;
  for (DWORD index = 0; index < acl->AceCount;) {
    void* entry = nullptr;
    if (!GetAce(acl, index, &entry)) return GetLastError();
    ACE_HEADER* ace = static_cast<ACE_HEADER*>(entry);
    bool drop = false;
    if (!keepInherited && (ace->AceFlags & INHERITED_ACE)) {
      drop = true;
    } else {
      if (clearInheritance) {
        ace->AceFlags &= static_cast<BYTE>(~(OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE));
      }
      if ((ace->AceFlags & NO_PROPAGATE_INHERIT_ACE) &&
          !(ace->AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE))) {
        ace->AceFlags &= static_cast<BYTE>(~NO_PROPAGATE_INHERIT_ACE);
      }
      drop = AceEqualsAny(ace, kept);
    }
    if (drop) {
      // The walk stays at this index, which now holds the next entry.
      if (!DeleteAce(acl, index)) return GetLastError();
      continue;
    }
    kept.push_back(ace);
    ++index;
  }
  return ERROR_SUCCESS;
}

}  // namespace

uint32_t CaptureSecurity(HANDLE handle, SecurityTexts* texts, bool clearInheritance,
                         bool keepInherited) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD code = GetSecurityInfo(handle, SE_FILE_OBJECT, kCapturedParts, nullptr, nullptr, nullptr,
                               nullptr, &descriptor);
  if (code != ERROR_SUCCESS) return code;
  LocalMemory release{descriptor};
  return CaptureSecurityDescriptor(descriptor, texts, clearInheritance, keepInherited);
}

uint32_t CaptureSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, SecurityTexts* texts,
                                   bool clearInheritance, bool keepInherited) {
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL acl = nullptr;
  if (!GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted)) return GetLastError();
  // An absent or null DACL has no entries to reduce: it is written as the
  // system writes it, and owner and group are captured as for any item.
  if (present && acl) {
    uint32_t code = ReduceDacl(acl, clearInheritance, keepInherited);
    if (code != ERROR_SUCCESS) return code;
  }

  uint32_t result = SecurityDescriptorToSddl(descriptor, DACL_SECURITY_INFORMATION, &texts->dacl);
  if (result != ERROR_SUCCESS) return result;
  CanonicalizeDaclSddl(texts->dacl);

  result = SecurityDescriptorToSddl(descriptor, OWNER_SECURITY_INFORMATION, &texts->owner);
  if (result != ERROR_SUCCESS) return result;
  // A descriptor without an owner gives an empty text, which stays empty.
  if (texts->owner.size() >= 2) texts->owner = CanonicalOwnerGroupText(texts->owner);

  result = SecurityDescriptorToSddl(descriptor, GROUP_SECURITY_INFORMATION, &texts->group);
  if (result != ERROR_SUCCESS) return result;
  if (texts->group.size() >= 2) texts->group = CanonicalOwnerGroupText(texts->group);
  return ERROR_SUCCESS;
}

bool NormalizeDaclSddl(std::wstring& sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    return false;
  }
  LocalMemory release{descriptor};
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL acl = nullptr;
  if (!GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted)) return false;
  // Nothing to normalise.
  if (!present || defaulted || !acl) return true;

  // The explicit entries are compared by value. They are taken from an
  // untouched copy of the ACL: deleting an inherited entry moves the entries
  // behind it, so pointers into the ACL itself would soon name other entries
  // (or bytes past its end).
  std::vector<DWORD> original((acl->AclSize + sizeof(DWORD) - 1) / sizeof(DWORD));
  std::memcpy(original.data(), acl, acl->AclSize);
  const std::vector<const ACE_HEADER*> explicitAces =
      CollectExplicitAces(reinterpret_cast<PACL>(original.data()));

  for (DWORD index = 0; index < acl->AceCount;) {
    void* entry = nullptr;
    if (!GetAce(acl, index, &entry)) return false;
    ACE_HEADER* ace = static_cast<ACE_HEADER*>(entry);
    if (ace->AceFlags & INHERITED_ACE) {
      ace->AceFlags &= static_cast<BYTE>(~INHERITED_ACE);
      if (AceEqualsAny(ace, explicitAces)) {
        if (!DeleteAce(acl, index)) return false;
        continue;
      }
    }
    ++index;
  }

  if (SecurityDescriptorToSddl(descriptor, DACL_SECURITY_INFORMATION, &sddl) != ERROR_SUCCESS) {
    return false;
  }
  CanonicalizeDaclSddl(sddl);
  return true;
}

uint32_t SecurityDescriptorToSddl(PSECURITY_DESCRIPTOR descriptor, SECURITY_INFORMATION information,
                                  std::wstring* text) {
  LPWSTR string = nullptr;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                            information, &string, nullptr)) {
    return GetLastError();
  }
  LocalMemory release{string};
  text->assign(string ? string : L"");
  return ERROR_SUCCESS;
}

bool CanonicalizeDaclSddl(std::wstring& sddl) {
  std::wstring copy = sddl;
  for (const std::wstring& field : FindSddlAccountFields(copy)) {
    if (field.empty()) continue;
    // The first occurrence in the whole text, which is not always the
    // account field itself; a replacement in the wrong place leaves a text
    // that does not parse, and the aliases are kept then.
    size_t at = copy.find(field);
    if (at != std::wstring::npos) copy.replace(at, field.size(), CanonicalSidText(field));
  }
  PSECURITY_DESCRIPTOR check = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(copy.c_str(), SDDL_REVISION_1, &check,
                                                            nullptr)) {
    return false;
  }
  LocalFree(check);
  sddl.swap(copy);
  return true;
}

std::wstring CanonicalOwnerGroupText(const std::wstring& text) {
  if (text.size() < 2) return text;
  return text.substr(0, 2) + CanonicalSidText(text.substr(2));
}

std::wstring CanonicalSidText(const std::wstring& sid) {
  PSID binary = nullptr;
  if (!ConvertStringSidToSidW(sid.c_str(), &binary)) return sid;
  LocalMemory releaseSid{binary};
  LPWSTR string = nullptr;
  if (!ConvertSidToStringSidW(binary, &string)) return sid;
  LocalMemory releaseString{string};
  return string ? std::wstring(string) : std::wstring();
}

std::vector<std::wstring> FindSddlAccountFields(const std::wstring& sddl) {
  std::vector<std::wstring> fields;
  const std::wregex pattern = MakeSddlAceRegex();
  for (std::wsregex_iterator match(sddl.begin(), sddl.end(), pattern), end; match != end; ++match) {
    fields.push_back((*match)[1].str());
  }
  return fields;
}

std::wregex MakeSddlAceRegex() {
  return std::wregex(L"\\((?:[^;]*;){5}([A-Z]*)[;\\)]", std::regex_constants::ECMAScript);
}

std::vector<const ACE_HEADER*> CollectExplicitAces(PACL acl) {
  std::vector<const ACE_HEADER*> aces;
  for (DWORD index = 0; index < acl->AceCount; ++index) {
    void* entry = nullptr;
    if (!GetAce(acl, index, &entry)) continue;
    const ACE_HEADER* ace = static_cast<const ACE_HEADER*>(entry);
    if (!(ace->AceFlags & INHERITED_ACE)) aces.push_back(ace);
  }
  return aces;
}

bool AceEqualsAny(const ACE_HEADER* ace, const std::vector<const ACE_HEADER*>& list) {
  const bool allowedOrDenied =
      ace->AceType == ACCESS_ALLOWED_ACE_TYPE || ace->AceType == ACCESS_DENIED_ACE_TYPE;
  for (const ACE_HEADER* other : list) {
    if (other->AceType != ace->AceType || other->AceFlags != ace->AceFlags) continue;
    if (allowedOrDenied) {
      // Denied ACEs share the allowed layout: mask, then the SID.
      const ACCESS_ALLOWED_ACE* left = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(ace);
      const ACCESS_ALLOWED_ACE* right = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(other);
      if (left->Mask == right->Mask &&
          EqualSid(const_cast<DWORD*>(&left->SidStart), const_cast<DWORD*>(&right->SidStart))) {
        return true;
      }
    } else {
      // Other types lay out their bodies in their own ways: the type and
      // the flags alone decide.
      return true;
    }
  }
  return false;
}
