// The overlay handlers' own behaviour, on real folders and files: which items
// carry which badge, the switch, the log lines, the icon location and the
// objects' creation and counting.
#include "shellext/overlay/IconOverlayBase.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <memory>
#include <string>
#include <vector>

#include "shellext/common/ClassFactory.h"
#include "shellext/common/Logger.h"
#include "shellext/common/ModuleGlobals.h"
#include "shellext/overlay/OverlaySwitch.h"
#include "shellext/overlay/ShellDoneOverlayIcon.h"
#include "shellext/overlay/ShellROFolderOverlayIcon.h"
#include "shellext/overlay/ShellRWFolderOverlayIcon.h"
#include "sync/util/string/LocalizedStrings.h"
#include "sync/util/string/strfmt.h"
#include "tests/support/GuardedBytes.h"
#include "tests/support/OverlayTree.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/VoveSetting.h"

namespace {

using overlaytree::Overlay;

// Holds one reference, as Explorer does.
struct OverlayRelease {
  // Runs when an OverlayPtr goes out of scope and gives back the reference MakeOverlay took. The
  // object ends itself when its count reaches zero, so an overlay is never deleted directly.
  void operator()(IconOverlayBase* overlay) const { overlay->Release(); }
};
using OverlayPtr = std::unique_ptr<IconOverlayBase, OverlayRelease>;

// Builds the handler with new instead of through its class factory. The switch has no default, so
// a new kind of overlay needs a case here, or the AddRef below goes through a null pointer.
OverlayPtr MakeOverlay(Overlay which) {
  IconOverlayBase* overlay = nullptr;
  switch (which) {
    case overlaytree::kReadOnly:
      overlay = new ShellROFolderOverlayIcon();
      break;
    case overlaytree::kReadWrite:
      overlay = new ShellRWFolderOverlayIcon();
      break;
    case overlaytree::kDone:
      overlay = new ShellDoneOverlayIcon();
      break;
  }
  // The one reference that OverlayRelease later gives back.
  overlay->AddRef();
  return OverlayPtr(overlay);
}

const Overlay kOverlays[] = {overlaytree::kReadOnly, overlaytree::kReadWrite, overlaytree::kDone};
// Indexed by the Overlay value itself, not by the position in kOverlays, so the order here has to
// follow the enumerators.
const char* const kOverlayNames[] = {"read-only", "read-write", "done"};

class OverlayDecisionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no decision is checked against
    // a half-built tree or an unset switch.
    ASSERT_TRUE(overlaytree::Build(scratch_.path()));
    ASSERT_TRUE(enable_.Set(1));
  }

  // Every item asked of every overlay; expected answers from the tree, or
  // no member at all.
  void ExpectAnswers(bool switchedOn) {
    // One overlay object answers for the whole tree, so an answer that leaked from one item into
    // the next would show up here.
    for (Overlay which : kOverlays) {
      OverlayPtr overlay = MakeOverlay(which);
      for (const auto& item : overlaytree::Items()) {
        const std::wstring path = scratch_ / item.relative;
        const bool member = switchedOn && item.member[which];
        // The attributes argument is 0 for each item, so differences between the answers cannot
        // come from it. A non-member is S_FALSE, not an error code.
        EXPECT_EQ(overlay->IsMemberOf(path.c_str(), 0), member ? S_OK : S_FALSE)
            << kOverlayNames[which] << " overlay asked about " << testing::PrintToString(path);
      }
    }
  }

  ScratchFolder scratch_;
  VoveSetting enable_{L"EnableOverlay"};
};

TEST_F(OverlayDecisionTest, EachItemCarriesTheBadgesOfItsKind) {
  ExpectAnswers(true);
  // Any non-zero value is on.
  ASSERT_TRUE(enable_.Set(7));
  ExpectAnswers(true);
}

TEST_F(OverlayDecisionTest, NoItemCarriesABadgeWhileTheSwitchIsOff) {
  // Not zero on purpose: its low four bytes hold 1, so a reader that accepted the oversized value
  // would take the switch as on and fail the test.
  const ULONGLONG wide = 1;
  const struct {
    const char* state;
    // The lambdas capture nothing, which lets them convert to plain function pointers; the setting
    // and the wide value therefore come in as parameters.
    bool (*apply)(VoveSetting&, const ULONGLONG&);
  } states[] = {
      {"0", [](VoveSetting& s, const ULONGLONG&) { return s.Set(0); }},
      {"value missing", [](VoveSetting& s, const ULONGLONG&) { return s.RemoveValue(); }},
      {"key missing", [](VoveSetting& s, const ULONGLONG&) { return s.HideKey(); }},
      // Eight bytes do not fit the switch's four: the query fails and
      // leaves nothing defined to read.
      {"REG_QWORD 1",
       [](VoveSetting& s, const ULONGLONG& v) { return s.SetRaw(REG_QWORD, &v, sizeof(v)); }},
  };
  for (const auto& state : states) {
    SCOPED_TRACE(state.state);
    ASSERT_TRUE(state.apply(enable_, wide));
    EXPECT_FALSE(IsOverlayEnabled());
    ExpectAnswers(false);
    // Brings back the key hidden by the "key missing" state before the next state writes its
    // value. The other states pass through here as well.
    enable_.ShowKey();
  }
}

// The switch's key stays open between decisions: a key deleted and made anew
// is still followed, value by value.
TEST_F(OverlayDecisionTest, SwitchFollowsAKeyDeletedAndMadeAnew) {
  ASSERT_TRUE(enable_.Set(1));
  EXPECT_TRUE(IsOverlayEnabled());
  ASSERT_TRUE(enable_.HideKey());
  EXPECT_FALSE(IsOverlayEnabled());
  enable_.ShowKey();
  // No Set since the key came back: ShowKey restores the value 1 along with the key.
  EXPECT_TRUE(IsOverlayEnabled());
  ASSERT_TRUE(enable_.HideKey());
  enable_.ShowKey();  // deleted and made again between two decisions
  ASSERT_TRUE(enable_.Set(0));
  EXPECT_FALSE(IsOverlayEnabled());
  // The FALSE above could also come from a read that failed on the deleted key. Only a 1 that is
  // seen again proves that the new key is being read.
  ASSERT_TRUE(enable_.Set(1));
  EXPECT_TRUE(IsOverlayEnabled());
}

TEST_F(OverlayDecisionTest, ANullPathIsNoMember) {
  for (Overlay which : kOverlays) {
    // SetUp has turned the switch on, so S_FALSE here is owed to the null path. The temporary
    // OverlayPtr lives until IsMemberOf has returned.
    EXPECT_EQ(MakeOverlay(which)->IsMemberOf(nullptr, 0), S_FALSE) << kOverlayNames[which];
  }
}

TEST_F(OverlayDecisionTest, EachDecisionIsLogged) {
  VoveSetting logSwitch(L"ShellExtLog");
  wchar_t appData[MAX_PATH] = {};
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, FALSE));
  const wchar_t kLogFileName[] = L"\\ShellExtOT.log";
  const std::wstring logFile = std::wstring(appData) + L"\\Talvero Vove" + kLogFileName;
  // An older log would put its lines before this run's. The result is ignored because there may be
  // no such file.
  DeleteFileW(logFile.c_str());
  ASSERT_TRUE(logSwitch.Set(1));
  CreateLoggerInstance(kLogFileName);
  {
    OverlayPtr readOnly = MakeOverlay(overlaytree::kReadOnly);
    OverlayPtr readWrite = MakeOverlay(overlaytree::kReadWrite);
    OverlayPtr done = MakeOverlay(overlaytree::kDone);
    // Both folder overlays log under the same name, so only the order of these calls tells their
    // lines apart: "ro" gives OK for the first and FALSE for the second.
    readOnly->IsMemberOf((scratch_ / L"ro").c_str(), 0);
    readWrite->IsMemberOf((scratch_ / L"ro").c_str(), 0);
    done->IsMemberOf((scratch_ / L"ro\\f.txt").c_str(), 0);
    done->IsMemberOf((scratch_ / L"rw\\f.txt").c_str(), 0);
  }
  // Logging is switched off and the logger destroyed before the file is read, because the closing
  // "==== end ====" line is among those expected.
  ASSERT_TRUE(logSwitch.Set(0));
  UpdateLoggingFromRegistry();
  DestroyLoggerInstance(false);

  std::string bytes;
  ASSERT_TRUE(ScratchFolder::ReadBytes(logFile, &bytes));
  DeleteFileW(logFile.c_str());
  const std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
  std::vector<std::wstring> messages;
  // A last line without a line break ends at the end of the text. If the text ends with a break,
  // start lands on text.size() and no empty message is added.
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find(L"\r\n", start);
    if (end == std::wstring::npos) end = text.size();
    const std::wstring line = text.substr(start, end - start);
    // "<time> (<tag>) <message>"
    const size_t tagEnd = line.find(L") ");
    // In "T (7) OK" the first ") " is at 4, so the message starts at 6: "OK". Searching for the
    // first one keeps a message whole that contains ") " itself; a line without a tag is kept as
    // it is.
    messages.push_back(tagEnd == std::wstring::npos ? line : line.substr(tagEnd + 2));
    start = end + 2;
  }
  // The done overlay writes no second line.
  const std::vector<std::wstring> expected = {
      L"=== start ===",
      L"ShellFolderOverlayIcon " + (scratch_ / L"ro"),
      L"OK",
      L"ShellFolderOverlayIcon " + (scratch_ / L"ro"),
      L"FALSE",
      L"ShellDoneOverlayIcon " + (scratch_ / L"ro\\f.txt"),
      L"ShellDoneOverlayIcon " + (scratch_ / L"rw\\f.txt"),
      L"==== end ====",
  };
  EXPECT_EQ(messages, expected);
}

// The overlays link the formatter, and with it the table of user-visible
// texts, but none of menuext's localisation: after every decision and icon
// query the 309 entries are still empty, and a size formatted here carries
// no unit name.
TEST_F(OverlayDecisionTest, TheTextsStayEmpty) {
  ExpectAnswers(true);
  for (Overlay which : kOverlays) {
    wchar_t file[MAX_PATH];
    int index = 0;
    DWORD flags = 0;
    EXPECT_EQ(MakeOverlay(which)->GetOverlayInfo(file, MAX_PATH, &index, &flags), S_OK);
  }
  for (int i = 0; i < kLocalizedStringCount; ++i) {
    EXPECT_TRUE(LocalizedStrings[i].empty()) << "entry " << i;
  }
  EXPECT_EQ(FormatW(L"%Z", int64_t{1536}), L"1.5 ");
}

// GetOverlayInfo names a replacement icon file beside the DLL, else the
// DLL's own icon group. The "DLL" here is a name in the test's folder.
class OverlayIconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ModulePath is shared by the whole process, so TearDown has to put the old value back for the
    // tests that follow.
    savedModulePath_ = ModulePath;
    ModulePath = scratch_ / L"overlayext.dll";
  }
  void TearDown() override { ModulePath = savedModulePath_; }

  ScratchFolder scratch_;
  std::wstring savedModulePath_;
};

// The indexes are zero-based positions among the DLL's icon groups, not group ids: 103, 105 and
// 106 come to 0, 1 and 2.
const struct {
  Overlay overlay;
  const wchar_t* file;
  int index;  // 0 done (group 103), 1 read-write (105), 2 read-only (106)
} kIcons[] = {
    {overlaytree::kReadOnly, L"ro.ico", 2},
    {overlaytree::kReadWrite, L"rw.ico", 1},
    {overlaytree::kDone, L"done.ico", 0},
};

TEST_F(OverlayIconTest, TheFileBesideTheDllElseTheDllsOwnIcon) {
  // The scratch folder lasts for the whole loop, so "ro.ico" is already there when the read-write
  // overlay is first asked. Each overlay must look for its own file name only.
  for (const auto& icon : kIcons) {
    SCOPED_TRACE(kOverlayNames[icon.overlay]);
    OverlayPtr overlay = MakeOverlay(icon.overlay);
    wchar_t buffer[MAX_PATH];
    int index = -7;
    DWORD flags = 0;
    ASSERT_EQ(overlay->GetOverlayInfo(buffer, MAX_PATH, &index, &flags), S_OK);
    EXPECT_EQ(std::wstring(buffer), ModulePath);
    EXPECT_EQ(index, icon.index);
    EXPECT_EQ(flags, static_cast<DWORD>(ISIOI_ICONFILE | ISIOI_ICONINDEX));

    // Asking the same object again shows that the file is looked for on each call. Its content is
    // no icon: being there is enough.
    ASSERT_TRUE(ScratchFolder::WriteBytes(scratch_ / icon.file, "icon"));
    index = -7;
    ASSERT_EQ(overlay->GetOverlayInfo(buffer, MAX_PATH, &index, &flags), S_OK);
    EXPECT_EQ(std::wstring(buffer), scratch_ / icon.file);
    // A file of its own needs no index: the output keeps its marker value and ISIOI_ICONINDEX is
    // absent from the flags.
    EXPECT_EQ(index, -7);
    EXPECT_EQ(flags, static_cast<DWORD>(ISIOI_ICONFILE));
  }
}

TEST_F(OverlayIconTest, APathThatDoesNotFitIsRefusedWithoutWritingPastTheBuffer) {
  ASSERT_TRUE(ScratchFolder::WriteBytes(scratch_ / L"ro.ico", "icon"));
  // One case for each source of the path: the replacement file, and the DLL's own name, since no
  // "done.ico" is written here.
  const struct {
    Overlay overlay;
    std::wstring path;  // what it names when it fits
  } cases[] = {
      {overlaytree::kReadOnly, scratch_ / L"ro.ico"},
      {overlaytree::kDone, ModulePath},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kOverlayNames[c.overlay]);
    OverlayPtr overlay = MakeOverlay(c.overlay);
    const int length = static_cast<int>(c.path.size());
    // Capacity counts characters including the terminator. For a path of 20 characters, 21 fits,
    // 20 lacks room for the terminator, and 1 holds nothing but the terminator.
    for (int capacity : {length + 1, length, 1}) {
      SCOPED_TRACE(capacity);
      // The buffer ends where an inaccessible page begins.
      GuardedBytes area(std::string(static_cast<size_t>(capacity) * sizeof(wchar_t), 'x'));
      ASSERT_TRUE(area.ok());
      wchar_t* buffer = reinterpret_cast<wchar_t*>(area.begin());
      int index = -7;
      DWORD flags = 0;
      const HRESULT result = overlay->GetOverlayInfo(buffer, capacity, &index, &flags);
      if (capacity > length) {
        EXPECT_EQ(result, S_OK);
        EXPECT_EQ(std::wstring(buffer), c.path);
      } else {
        EXPECT_EQ(result, E_NOT_SUFFICIENT_BUFFER);
        // The area was filled with 'x', so a zero here was written by the refused call, even when
        // there is room for one character only.
        EXPECT_EQ(buffer[0], L'\0');
        EXPECT_EQ(flags, 0u);
      }
    }
  }
}

TEST_F(OverlayIconTest, BadArgumentsAreRefused) {
  OverlayPtr overlay = MakeOverlay(overlaytree::kReadOnly);
  // The marker values are set once and checked after all five calls, so a write by any of the
  // refused calls would show.
  wchar_t buffer[MAX_PATH] = L"untouched";
  int index = -7;
  DWORD flags = 0;
  EXPECT_EQ(overlay->GetOverlayInfo(buffer, 0, &index, &flags), E_INVALIDARG);
  EXPECT_EQ(overlay->GetOverlayInfo(buffer, -1, &index, &flags), E_INVALIDARG);
  EXPECT_EQ(overlay->GetOverlayInfo(nullptr, MAX_PATH, &index, &flags), E_POINTER);
  EXPECT_EQ(overlay->GetOverlayInfo(buffer, MAX_PATH, nullptr, &flags), E_POINTER);
  EXPECT_EQ(overlay->GetOverlayInfo(buffer, MAX_PATH, &index, nullptr), E_POINTER);
  EXPECT_EQ(std::wstring(buffer), L"untouched");
  EXPECT_EQ(index, -7);
  EXPECT_EQ(flags, 0u);
}

TEST(OverlayPriorityTest, EveryOverlayHasTheHighestPriority) {
  for (Overlay which : kOverlays) {
    // Starts outside the valid range, so the 0 expected below must have been written by the call.
    // Lower numbers mean higher priority to the shell.
    int priority = -1;
    EXPECT_EQ(MakeOverlay(which)->GetPriority(&priority), S_OK);
    EXPECT_EQ(priority, 0);
  }
}

// The factories' CreateInstance: refused aggregation and interfaces leave no
// object behind; a created object has one reference.
template <class T>
void CheckCreation() {
  ClassFactory<T>* factory = new ClassFactory<T>();
  factory->AddRef();
  // Taken once the factory exists, so it makes no difference whether the factory counts itself.
  const int32_t before = LiveObjectCount;
  int outerObject = 0;
  // Only has to be non-null. There is no object behind it, so the factory must refuse without
  // calling through it. The same address marks the output, to show that a refusal sets it to null.
  IUnknown* outer = reinterpret_cast<IUnknown*>(&outerObject);
  void* object = &outerObject;
  EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(LiveObjectCount, before);

  object = &outerObject;
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPersistFile, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(LiveObjectCount, before);

  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IShellIconOverlayIdentifier, &object), S_OK);
  EXPECT_EQ(LiveObjectCount, before + 1);
  auto* overlay = static_cast<IShellIconOverlayIdentifier*>(object);
  IUnknown* unknown = nullptr;
  ASSERT_EQ(overlay->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  EXPECT_EQ(static_cast<void*>(unknown), object);
  void* other = &outerObject;
  EXPECT_EQ(overlay->QueryInterface(IID_IPersistFile, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  // Two references are held, one from CreateInstance and one from the query for IUnknown; the
  // refused query added none. The counts therefore run 1, then 0, and the object is gone.
  EXPECT_EQ(unknown->Release(), 1u);
  EXPECT_EQ(overlay->Release(), 0u);
  EXPECT_EQ(LiveObjectCount, before);
  factory->Release();
}

TEST(OverlayCreationTest, FactoriesCreateCountedObjects) {
  // A failed ASSERT inside CheckCreation returns from that call only, so the other overlay types
  // are still checked.
  CheckCreation<ShellROFolderOverlayIcon>();
  CheckCreation<ShellRWFolderOverlayIcon>();
  CheckCreation<ShellDoneOverlayIcon>();
}

}  // namespace
