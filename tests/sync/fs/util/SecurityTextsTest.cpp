#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sync/fs/util/FileInfoImpl.h"
#include "sync/fs/util/SecurityTexts.h"
#include "tests/support/ScratchFolder.h"

namespace {

const wchar_t kAdmins[] = L"S-1-5-32-544";  // BA
const wchar_t kSystem[] = L"S-1-5-18";      // SY
const wchar_t kWorld[] = L"S-1-1-0";        // WD

// A self-relative descriptor made from an SDDL text, freed on destruction.
class Descriptor {
 public:
  explicit Descriptor(const std::wstring& sddl) {
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor_, nullptr)) {
      descriptor_ = nullptr;
    }
  }
  ~Descriptor() { LocalFree(descriptor_); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  PSECURITY_DESCRIPTOR get() const { return descriptor_; }
  PACL Dacl() const {
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL acl = nullptr;
    if (!descriptor_ || !GetSecurityDescriptorDacl(descriptor_, &present, &acl, &defaulted)) {
      return nullptr;
    }
    return acl;
  }
  const ACE_HEADER* Ace(DWORD index) const {
    void* ace = nullptr;
    return GetAce(Dacl(), index, &ace) ? static_cast<const ACE_HEADER*>(ace) : nullptr;
  }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

// The flags of every ACE of a DACL text, in order.
std::vector<BYTE> AceFlagsOf(const std::wstring& sddl) {
  std::vector<BYTE> flags;
  Descriptor descriptor(sddl);
  PACL acl = descriptor.Dacl();
  for (DWORD index = 0; acl && index < acl->AceCount; ++index)
    flags.push_back(descriptor.Ace(index)->AceFlags);
  return flags;
}

// The SID of an "O:" or "G:" text equals sid.
bool SidTextNames(const std::wstring& ownerOrGroup, PSID sid) {
  if (ownerOrGroup.size() < 3 || !sid) return false;
  PSID parsed = nullptr;
  if (!ConvertStringSidToSidW(ownerOrGroup.c_str() + 2, &parsed)) return false;
  bool equal = EqualSid(parsed, sid) != FALSE;
  LocalFree(parsed);
  return equal;
}

TEST(CanonicalSidText, AliasesBecomeFullSidTexts) {
  struct Case {
    const wchar_t* input;
    std::wstring expected;
  } cases[] = {
      {L"BA", kAdmins},
      {L"SY", kSystem},
      {L"WD", kWorld},
      {L"S-1-5-18", kSystem},
      {L"S-1-5-21-1-2-3-500", L"S-1-5-21-1-2-3-500"},
      // Not a SID: the input comes back unchanged. (No empty input: Wine
      // reads past the terminator of an empty text and may take it for the
      // null SID S-1-0-0.)
      {L"XX", L"XX"},
      {L"S-1-", L"S-1-"},
      {L"S-1-5-", L"S-1-5-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(CanonicalSidText(c.input), c.expected);
  }
}

TEST(CanonicalOwnerGroupText, PrefixIsKeptAndSidMadeCanonical) {
  struct Case {
    const wchar_t* input;
    std::wstring expected;
  } cases[] = {
      {L"O:BA", std::wstring(L"O:") + kAdmins},
      {L"G:SY", std::wstring(L"G:") + kSystem},
      {L"O:S-1-5-18", std::wstring(L"O:") + kSystem},
      {L"O:XX", L"O:XX"},
      // Shorter than the prefix: returned as it is, not cut.
      {L"O", L"O"},
      {L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(CanonicalOwnerGroupText(c.input), c.expected);
  }
}

TEST(FindSddlAccountFields, CapturesLetterAccountsLeftToRight) {
  struct Case {
    const wchar_t* sddl;
    std::vector<std::wstring> expected;
  } cases[] = {
      {L"D:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)", {L"BA", L"SY"}},
      // A SID text is no alias.
      {L"D:(A;;FA;;;S-1-5-18)(A;;FR;;;WD)", {L"WD"}},
      // An empty account is captured as an empty text.
      {L"D:(A;;FA;;;)(A;;FA;;;BA)", {L"", L"BA"}},
      // A field that follows the account ends it as well as a parenthesis.
      {L"D:(A;;FA;;;BA;extra)", {L"BA"}},
      // Capital letters only.
      {L"D:(A;;FA;;;ba)", {}},
      {L"O:BAG:SY", {}},
      {L"", {}},
      {L"D:(A;;FA;;", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sddl);
    EXPECT_EQ(FindSddlAccountFields(c.sddl), c.expected);
  }
}

TEST(MakeSddlAceRegex, MatchesOneAceUpToItsAccount) {
  const std::wregex pattern = MakeSddlAceRegex();
  std::wsmatch match;
  const std::wstring text = L"D:(D;OICI;FA;;;BU)";
  ASSERT_TRUE(std::regex_search(text, match, pattern));
  EXPECT_EQ(match.position(0), 2);
  EXPECT_EQ(match[0].str(), L"(D;OICI;FA;;;BU)");
  EXPECT_EQ(match[1].str(), L"BU");
  const std::wstring sid = L"D:(D;OICI;FA;;;S-1-5-18)";
  EXPECT_FALSE(std::regex_search(sid, match, pattern));
}

TEST(CanonicalizeDaclSddl, ReplacesAliasesOrKeepsTheText) {
  struct Case {
    const wchar_t* input;
    std::wstring expected;
    bool parses;
  } cases[] = {
      {L"D:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)",
       std::wstring(L"D:PAI(A;OICI;FA;;;") + kAdmins + L")(A;OICI;FA;;;" + kSystem + L")", true},
      // The same alias twice: each search finds the next one still written
      // as an alias.
      {L"D:(A;;FA;;;BA)(A;;FR;;;BA)",
       std::wstring(L"D:(A;;FA;;;") + kAdmins + L")(A;;FR;;;" + kAdmins + L")", true},
      {L"D:(A;;FA;;;S-1-5-18)", L"D:(A;;FA;;;S-1-5-18)", true},
      // The rights code WD stands before the account WD: it is the one
      // replaced, the result does not parse, and the aliases stay.
      {L"D:(A;;WD;;;WD)", L"D:(A;;WD;;;WD)", false},
      {L"D:(A;;FA;;", L"D:(A;;FA;;", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    std::wstring text = c.input;
    EXPECT_EQ(CanonicalizeDaclSddl(text), c.parses);
    EXPECT_EQ(text, c.expected);
  }
  std::wstring empty;
  CanonicalizeDaclSddl(empty);
  EXPECT_EQ(empty, L"");
}

TEST(SecurityDescriptorToSddl, ConvertsTheNamedParts) {
  Descriptor descriptor(L"O:BAG:SYD:(A;;FA;;;WD)");
  ASSERT_NE(descriptor.get(), nullptr);
  struct Case {
    SECURITY_INFORMATION information;
    const wchar_t* expected;
  } cases[] = {
      {OWNER_SECURITY_INFORMATION, L"O:BA"},
      {GROUP_SECURITY_INFORMATION, L"G:SY"},
      {DACL_SECURITY_INFORMATION, L"D:(A;;FA;;;WD)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    std::wstring text = L"old";
    EXPECT_EQ(SecurityDescriptorToSddl(descriptor.get(), c.information, &text), 0u);
    EXPECT_EQ(text, c.expected);
  }
  // A part the descriptor lacks gives an empty text.
  Descriptor daclOnly(L"D:(A;;FA;;;WD)");
  std::wstring owner = L"old";
  EXPECT_EQ(SecurityDescriptorToSddl(daclOnly.get(), OWNER_SECURITY_INFORMATION, &owner), 0u);
  EXPECT_EQ(owner, L"");
}

TEST(SecurityDescriptorToSddl, FailureKeepsTheText) {
  DWORD invalid[16] = {};  // revision 0
  std::wstring text = L"old";
  EXPECT_NE(SecurityDescriptorToSddl(invalid, DACL_SECURITY_INFORMATION, &text), 0u);
  EXPECT_EQ(text, L"old");
}

TEST(CollectExplicitAces, KeepsAclOrderAndSkipsInherited) {
  Descriptor descriptor(L"D:(A;ID;FA;;;BA)(A;;FR;;;SY)(A;OICIID;FA;;;WD)(D;OICI;FA;;;BA)");
  ASSERT_NE(descriptor.Dacl(), nullptr);
  const std::vector<const ACE_HEADER*> aces = CollectExplicitAces(descriptor.Dacl());
  ASSERT_EQ(aces.size(), 2u);
  EXPECT_EQ(aces[0], descriptor.Ace(1));
  EXPECT_EQ(aces[1], descriptor.Ace(3));

  Descriptor empty(L"D:");
  EXPECT_TRUE(CollectExplicitAces(empty.Dacl()).empty());
}

TEST(AceEqualsAny, ComparesTypeFlagsMaskAndSid) {
  // 0 is the reference for every pair below.
  Descriptor descriptor(
      L"D:(A;;FA;;;BA)(A;;FA;;;BA)(A;;FR;;;BA)(A;;FA;;;SY)(A;OI;FA;;;BA)(D;;FA;;;BA)"
      L"(AU;SA;FA;;;BA)(AU;SA;FA;;;BA)(AU;SA;FR;;;SY)(AU;FA;FA;;;BA)(D;;FA;;;BA)");
  ASSERT_NE(descriptor.Dacl(), nullptr);
  ASSERT_EQ(descriptor.Dacl()->AceCount, 11);
  struct Case {
    DWORD ace;
    DWORD other;
    bool equal;
  } cases[] = {
      {0, 1, true},   // the same allowed ACE twice
      {0, 2, false},  // another mask
      {0, 3, false},  // another SID
      {0, 4, false},  // other flags
      {0, 5, false},  // denied instead of allowed
      {5, 10, true},  // denied ACEs compare like allowed ones
      {6, 7, true},   // an audit ACE of the same bytes
      // Not allowed or denied: type and flags alone decide.
      {6, 8, true},
      {6, 9, false},  // other flags
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ace << " vs " << c.other);
    EXPECT_EQ(AceEqualsAny(descriptor.Ace(c.ace), {descriptor.Ace(c.other)}), c.equal);
  }
  EXPECT_FALSE(AceEqualsAny(descriptor.Ace(0), {}));
  EXPECT_TRUE(
      AceEqualsAny(descriptor.Ace(0), {descriptor.Ace(2), descriptor.Ace(3), descriptor.Ace(1)}));
}

// The reduction and conversion of a captured descriptor, on descriptors made
// from SDDL texts rather than on what the platform stores for a file.
TEST(CaptureSecurityDescriptor, ReducesTheDacl) {
  const std::wstring ba = kAdmins;
  const std::wstring sy = kSystem;
  const std::wstring wd = kWorld;
  struct Case {
    const wchar_t* sddl;
    bool clearInheritance;
    bool keepInherited;
    std::wstring dacl;
  } cases[] = {
      // An inherited copy of an explicit entry goes, unless inherited
      // entries are kept; it then differs in its flags and stays.
      {L"D:(A;;FA;;;BA)(A;ID;FA;;;BA)", false, false, L"D:(A;;FA;;;" + ba + L")"},
      {L"D:(A;;FA;;;BA)(A;ID;FA;;;BA)", false, true,
       L"D:(A;;FA;;;" + ba + L")(A;ID;FA;;;" + ba + L")"},
      {L"D:AI(A;ID;FA;;;SY)(A;ID;FR;;;WD)", false, false, L"D:AI"},
      {L"D:(A;ID;FA;;;BA)(A;ID;FA;;;BA)", false, true, L"D:(A;ID;FA;;;" + ba + L")"},
      // A plain file: entries that differ only in their inheritance become
      // equal, and only the first remains; on a folder both remain.
      {L"D:(A;OI;FA;;;BA)(A;CI;FA;;;BA)", true, false, L"D:(A;;FA;;;" + ba + L")"},
      {L"D:(A;OI;FA;;;BA)(A;CI;FA;;;BA)", false, false,
       L"D:(A;OI;FA;;;" + ba + L")(A;CI;FA;;;" + ba + L")"},
      // A lone no-propagate bit goes; beside CI it stays on a folder.
      {L"D:(A;NP;FA;;;BA)", false, false, L"D:(A;;FA;;;" + ba + L")"},
      {L"D:(A;CINP;FA;;;BA)", false, false, L"D:(A;CINP;FA;;;" + ba + L")"},
      {L"D:(A;CINP;FA;;;BA)", true, false, L"D:(A;;FA;;;" + ba + L")"},
      {L"D:(A;OICIIO;FA;;;BA)", true, false, L"D:(A;IO;FA;;;" + ba + L")"},
      // Repeats go wherever they stand; the order of the rest is kept.
      {L"D:P(A;;FA;;;BA)(A;;FR;;;SY)(A;;FA;;;BA)(D;;FA;;;WD)(A;;FR;;;SY)", false, false,
       L"D:P(A;;FA;;;" + ba + L")(A;;FR;;;" + sy + L")(D;;FA;;;" + wd + L")"},
      // Entries of other types repeat one another by type and flags alone.
      {L"D:(AU;SA;FA;;;BA)(AU;SA;FR;;;SY)(AU;SA;FA;;;BA)", false, false,
       L"D:(AU;SA;FA;;;" + ba + L")"},
      // Canonicalisation that does not parse keeps the aliases.
      {L"D:(A;;WD;;;WD)", false, false, L"D:(A;;WD;;;WD)"},
      {L"D:", false, false, L"D:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.sddl << " clear " << c.clearInheritance << " keep " << c.keepInherited);
    Descriptor descriptor(c.sddl);
    ASSERT_NE(descriptor.get(), nullptr);
    SecurityTexts texts;
    EXPECT_EQ(
        CaptureSecurityDescriptor(descriptor.get(), &texts, c.clearInheritance, c.keepInherited),
        0u);
    EXPECT_EQ(texts.dacl, c.dacl);
    // No owner and no group in these descriptors: both texts stay empty.
    EXPECT_EQ(texts.owner, L"");
    EXPECT_EQ(texts.group, L"");
  }
}

TEST(CaptureSecurityDescriptor, OwnerAndGroupBecomeSidTexts) {
  Descriptor descriptor(L"O:BAG:SYD:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)");
  SecurityTexts texts;
  ASSERT_EQ(CaptureSecurityDescriptor(descriptor.get(), &texts, false, false), 0u);
  EXPECT_EQ(texts.owner, std::wstring(L"O:") + kAdmins);
  EXPECT_EQ(texts.group, std::wstring(L"G:") + kSystem);
  EXPECT_EQ(texts.dacl,
            std::wstring(L"D:PAI(A;OICI;FA;;;") + kAdmins + L")(A;OICI;FA;;;" + kSystem + L")");

  Descriptor sids(L"O:S-1-5-21-1-2-3-1000G:S-1-5-21-1-2-3-513D:(A;;FA;;;S-1-5-21-1-2-3-1000)");
  SecurityTexts same;
  ASSERT_EQ(CaptureSecurityDescriptor(sids.get(), &same, true, false), 0u);
  EXPECT_EQ(same.owner, L"O:S-1-5-21-1-2-3-1000");
  EXPECT_EQ(same.group, L"G:S-1-5-21-1-2-3-513");
  EXPECT_EQ(same.dacl, L"D:(A;;FA;;;S-1-5-21-1-2-3-1000)");
}

// A descriptor without a DACL, or with a null DACL (everyone may do
// everything), has no entries to reduce: it is written as the system writes
// it, with its owner and group, and is no failure.
TEST(CaptureSecurityDescriptor, AbsentOrNullDaclIsWrittenAsItIs) {
  Descriptor absent(L"O:BAG:SY");
  ASSERT_NE(absent.get(), nullptr);
  SecurityTexts texts;
  SetLastError(ERROR_GEN_FAILURE);
  EXPECT_EQ(CaptureSecurityDescriptor(absent.get(), &texts, true, false), 0u);
  EXPECT_EQ(texts.dacl, L"");
  EXPECT_EQ(texts.owner, std::wstring(L"O:") + kAdmins);
  EXPECT_EQ(texts.group, std::wstring(L"G:") + kSystem);

  SECURITY_DESCRIPTOR open;
  ASSERT_TRUE(InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE));
  PSID owner = nullptr;
  ASSERT_TRUE(ConvertStringSidToSidW(L"BA", &owner));
  ASSERT_TRUE(SetSecurityDescriptorOwner(&open, owner, FALSE));
  std::wstring platformDacl;
  ASSERT_EQ(SecurityDescriptorToSddl(&open, DACL_SECURITY_INFORMATION, &platformDacl), 0u);
  SecurityTexts nullDacl;
  SetLastError(ERROR_GEN_FAILURE);
  EXPECT_EQ(CaptureSecurityDescriptor(&open, &nullDacl, false, false), 0u);
  // "D:NO_ACCESS_CONTROL" on Windows; Wine writes a null DACL as "D:".
  EXPECT_EQ(nullDacl.dacl, platformDacl);
  EXPECT_EQ(nullDacl.owner, std::wstring(L"O:") + kAdmins);
  EXPECT_EQ(nullDacl.group, L"");
  LocalFree(owner);
}

TEST(CaptureSecurityDescriptor, UnreadableDescriptorIsAFailure) {
  DWORD invalid[16] = {};  // revision 0
  SecurityTexts texts;
  EXPECT_EQ(CaptureSecurityDescriptor(invalid, &texts, false, false),
            static_cast<uint32_t>(ERROR_UNKNOWN_REVISION));
  EXPECT_EQ(texts.dacl, L"");
  EXPECT_EQ(texts.owner, L"");
  EXPECT_EQ(texts.group, L"");
}

TEST(NormalizeDaclSddl, InheritedEntriesBecomeExplicit) {
  const std::wstring ba = kAdmins;
  const std::wstring sy = kSystem;
  const std::wstring wd = kWorld;
  struct Case {
    const wchar_t* input;
    bool result;
    std::wstring expected;
  } cases[] = {
      // The inherited copy of an explicit entry is dropped as a repeat.
      {L"D:(A;;FA;;;BA)(A;ID;FA;;;BA)", true, L"D:(A;;FA;;;" + ba + L")"},
      {L"D:AI(A;;FA;;;SY)(A;OICIID;FA;;;SY)(A;ID;FR;;;WD)", true,
       L"D:AI(A;;FA;;;" + sy + L")(A;OICI;FA;;;" + sy + L")(A;;FR;;;" + wd + L")"},
      // An inherited entry before its explicit twin: dropping it moves the
      // entries behind it, which must not change what counts as explicit
      // (the WD entry repeats nothing and stays).
      {L"D:(A;ID;FA;;;BA)(A;;FA;;;BA)(A;ID;FR;;;WD)", true,
       L"D:(A;;FA;;;" + ba + L")(A;;FR;;;" + wd + L")"},
      {L"D:(A;ID;FA;;;BA)(A;ID;FR;;;SY)(A;;FA;;;BA)(A;;FR;;;SY)(A;ID;FA;;;WD)", true,
       L"D:(A;;FA;;;" + ba + L")(A;;FR;;;" + sy + L")(A;;FA;;;" + wd + L")"},
      // Two inherited twins without an explicit one both stay.
      {L"D:(A;ID;FA;;;BA)(A;ID;FA;;;BA)", true, L"D:(A;;FA;;;" + ba + L")(A;;FA;;;" + ba + L")"},
      // Explicit repeats are left alone.
      {L"D:(A;;FA;;;BA)(A;;FA;;;BA)", true, L"D:(A;;FA;;;" + ba + L")(A;;FA;;;" + ba + L")"},
      // Only the DACL comes back.
      {L"O:BAG:SYD:(A;;FA;;;SY)", true, L"D:(A;;FA;;;" + sy + L")"},
      // The aliases stay where their replacement would not parse.
      {L"D:(A;;WD;;;WD)(A;ID;WD;;;WD)", true, L"D:(A;;WD;;;WD)"},
      // No DACL: nothing to do.
      {L"O:BA", true, L"O:BA"},
      {L"", true, L""},
      // Unparsable: false, unchanged.
      {L"D:(A;;FA;;", false, L"D:(A;;FA;;"},
      {L"not sddl", false, L"not sddl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    std::wstring sddl = c.input;
    EXPECT_EQ(NormalizeDaclSddl(sddl), c.result);
    EXPECT_EQ(sddl, c.expected);
  }
}

// The capture of real items, as far as the platform shows their security.
class CaptureSecurityTest : public ::testing::Test {
 protected:
  struct Platform {
    DWORD code = 0;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PSID owner = nullptr;
    PSID group = nullptr;
    PACL dacl = nullptr;
    ~Platform() { LocalFree(descriptor); }
  };

  static HANDLE Open(const std::wstring& path, DWORD access) {
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  }

  // What the platform itself reports for path.
  static void ReadPlatform(const std::wstring& path, Platform* platform) {
    platform->code = GetNamedSecurityInfoW(
        path.c_str(), SE_FILE_OBJECT,
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
        &platform->owner, &platform->group, &platform->dacl, nullptr, &platform->descriptor);
  }

  static uint32_t Capture(const std::wstring& path, SecurityTexts* texts, bool clearInheritance,
                          bool keepInherited) {
    HANDLE handle = Open(path, READ_CONTROL);
    EXPECT_NE(handle, INVALID_HANDLE_VALUE);
    uint32_t code = CaptureSecurity(handle, texts, clearInheritance, keepInherited);
    CloseHandle(handle);
    return code;
  }

  // Every ACE's flags in a text the capture gave, none inherited and every
  // account a SID text.
  static std::vector<BYTE> CheckedFlags(const SecurityTexts& texts) {
    EXPECT_EQ(texts.dacl.compare(0, 2, L"D:"), 0) << texts.dacl;
    EXPECT_TRUE(FindSddlAccountFields(texts.dacl).empty()) << texts.dacl;
    std::vector<BYTE> flags = AceFlagsOf(texts.dacl);
    for (BYTE f : flags) EXPECT_FALSE(f & INHERITED_ACE) << texts.dacl;
    return flags;
  }

  ScratchFolder scratch;
};

TEST_F(CaptureSecurityTest, FileLosesInheritanceFlags) {
  const std::wstring file = scratch / L"file.txt";
  ASSERT_TRUE(ScratchFolder::WriteBytes(file, "x"));
  Platform platform;
  ReadPlatform(file, &platform);
  ASSERT_EQ(platform.code, 0u);

  SecurityTexts texts;
  ASSERT_EQ(Capture(file, &texts, true, false), 0u);
  EXPECT_TRUE(SidTextNames(texts.owner, platform.owner)) << texts.owner;
  EXPECT_TRUE(SidTextNames(texts.group, platform.group)) << texts.group;
  for (BYTE f : CheckedFlags(texts)) {
    EXPECT_FALSE(f & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE | NO_PROPAGATE_INHERIT_ACE))
        << texts.dacl;
  }
  if (platform.dacl) {
    EXPECT_FALSE(AceFlagsOf(texts.dacl).empty()) << texts.dacl;
  }
}

TEST_F(CaptureSecurityTest, FolderKeepsInheritanceFlags) {
  const std::wstring folder = scratch / L"folder";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  Platform platform;
  ReadPlatform(folder, &platform);
  ASSERT_EQ(platform.code, 0u);
  size_t inheritable = 0;
  for (DWORD index = 0; platform.dacl && index < platform.dacl->AceCount; ++index) {
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(platform.dacl, index, &ace));
    const BYTE flags = static_cast<ACE_HEADER*>(ace)->AceFlags;
    if (!(flags & INHERITED_ACE) && (flags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE))) {
      ++inheritable;
    }
  }
  if (inheritable == 0) {
    GTEST_SKIP() << "the platform gives this folder no explicit inheritable entry";
  }

  SecurityTexts texts;
  ASSERT_EQ(Capture(folder, &texts, false, false), 0u);
  EXPECT_TRUE(SidTextNames(texts.owner, platform.owner)) << texts.owner;
  size_t kept = 0;
  for (BYTE f : CheckedFlags(texts)) {
    if (f & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)) ++kept;
  }
  // Repeats may merge, but inheritable entries stay inheritable.
  EXPECT_GE(kept, 1u) << texts.dacl;

  // The same folder as a plain file would lose them.
  SecurityTexts asFile;
  ASSERT_EQ(Capture(folder, &asFile, true, false), 0u);
  for (BYTE f : CheckedFlags(asFile)) {
    EXPECT_FALSE(f & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)) << asFile.dacl;
  }
}

TEST_F(CaptureSecurityTest, HandleWithoutReadControlFails) {
  const std::wstring file = scratch / L"file.txt";
  ASSERT_TRUE(ScratchFolder::WriteBytes(file, "x"));
  HANDLE handle = Open(file, FILE_READ_ATTRIBUTES);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  SecurityTexts texts;
  EXPECT_EQ(CaptureSecurity(handle, &texts, true, false),
            static_cast<uint32_t>(ERROR_ACCESS_DENIED));
  CloseHandle(handle);
  EXPECT_EQ(texts.owner, L"");
  EXPECT_EQ(texts.group, L"");
  EXPECT_EQ(texts.dacl, L"");
}

// An explicit entry and inherited entries stored on a real file.
TEST_F(CaptureSecurityTest, StoredInheritedEntries) {
  const std::wstring file = scratch / L"inherits.txt";
  ASSERT_TRUE(ScratchFolder::WriteBytes(file, "x"));
  Descriptor wanted(L"D:AI(A;;FA;;;BA)(A;ID;FA;;;BA)(A;ID;FR;;;WD)");
  ASSERT_NE(wanted.get(), nullptr);
  SetFileSecurityW(file.c_str(), DACL_SECURITY_INFORMATION, wanted.get());
  Platform platform;
  ReadPlatform(file, &platform);
  ASSERT_EQ(platform.code, 0u);
  std::wstring stored;
  ASSERT_EQ(SecurityDescriptorToSddl(platform.descriptor, DACL_SECURITY_INFORMATION, &stored), 0u);
  if (stored.find(L";ID;") == std::wstring::npos) {
    // Wine keeps a file's security only where the Unix file system takes
    // extended attributes; elsewhere it reports a fixed DACL built from the
    // Unix permissions, with no inherited entry.
    GTEST_SKIP() << "the platform did not keep the DACL set on the file: " << stored;
  }
  const std::wstring ba = kAdmins;
  SecurityTexts dropped;
  ASSERT_EQ(Capture(file, &dropped, true, false), 0u);
  EXPECT_EQ(dropped.dacl, L"D:AI(A;;FA;;;" + ba + L")");
  SecurityTexts kept;
  ASSERT_EQ(Capture(file, &kept, true, true), 0u);
  EXPECT_EQ(kept.dacl,
            L"D:AI(A;;FA;;;" + ba + L")(A;ID;FA;;;" + ba + L")(A;ID;FR;;;" + kWorld + L")");
  EXPECT_TRUE(NormalizeDaclSddl(stored));
  EXPECT_EQ(stored, L"D:AI(A;;FA;;;" + ba + L")(A;;FR;;;" + kWorld + L")");
}

// The snapshot's Security flag fills the three texts from the capture.
TEST_F(CaptureSecurityTest, SnapshotTakesTheCapture) {
  const std::wstring file = scratch / L"file.txt";
  const std::wstring folder = scratch / L"folder";
  ASSERT_TRUE(ScratchFolder::WriteBytes(file, "12345"));
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  struct Case {
    const std::wstring* path;
    bool plainFile;
  } cases[] = {{&file, true}, {&folder, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.path);
    SecurityTexts direct;
    ASSERT_EQ(Capture(*c.path, &direct, c.plainFile, false), 0u);
    FileInfoImpl info(*c.path);
    ASSERT_TRUE(info.Read(FileInfoFlags::ExactName | FileInfoFlags::Security));
    EXPECT_EQ(info.error, 0);
    EXPECT_EQ(info.GetDaclSddl(), direct.dacl);
    EXPECT_EQ(info.GetOwnerSddl(), direct.owner);
    EXPECT_EQ(info.GetOwner(), direct.owner);
    EXPECT_EQ(info.GetGroupSddl(), direct.group);
    EXPECT_EQ(info.GetGroup(), direct.group);
    EXPECT_EQ(info.GetOwnerSddl().compare(0, 2, L"O:"), 0);
    EXPECT_EQ(info.GetGroupSddl().compare(0, 2, L"G:"), 0);
    EXPECT_EQ(info.GetSize(), c.plainFile ? 5u : 0u);

    SecurityTexts kept;
    ASSERT_EQ(Capture(*c.path, &kept, c.plainFile, true), 0u);
    FileInfoImpl keeping(*c.path);
    ASSERT_TRUE(keeping.Read(FileInfoFlags::Security | FileInfoFlags::KeepInheritedAces));
    EXPECT_EQ(keeping.GetDaclSddl(), kept.dacl);
  }
}

TEST(FileInfoImplNormalizeDacl, RewritesTheDaclText) {
  FileInfoImpl info(L"C:\\unused");
  info.daclSddl = L"D:(A;;FA;;;BA)(A;ID;FA;;;BA)";
  EXPECT_TRUE(info.NormalizeDacl());
  EXPECT_EQ(info.GetDaclSddl(), std::wstring(L"D:(A;;FA;;;") + kAdmins + L")");
  info.daclSddl = L"D:(A;;FA;;";
  EXPECT_FALSE(info.NormalizeDacl());
  EXPECT_EQ(info.GetDaclSddl(), L"D:(A;;FA;;");
}

}  // namespace
