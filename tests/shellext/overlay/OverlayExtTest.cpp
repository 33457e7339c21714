// The built overlayext.dll, used the way an installer and Explorer use it:
// Wine's own regsvr32 of this architecture registers and removes a copy of
// it in a folder of the test's own, the registry is read back in this
// architecture's view, and the overlays are made through CoCreateInstance
// and asked about real folders and files. The shell under Wine never loads
// overlay handlers itself, so the test plays Explorer's part.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/OverlayTree.h"
#include "tests/support/ServerDll.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/VoveSetting.h"

namespace {

using serverdll::Export;
using serverdll::Quoted;
using serverdll::RunRegsvr32;
using serverdll::SamePath;

// Both prefixes end in a backslash, so a class id or an identifier's name is appended directly.
// The helpers below read them under HKEY_LOCAL_MACHINE.
const wchar_t kClassesKey[] = L"Software\\Classes\\CLSID\\";
const wchar_t kIdentifiersKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellIconOverlayIdentifiers\\";

// One row per overlay. classId and clsid must spell the same GUID: the text is compared with what
// the registry holds, the binary form goes to COM.
struct OverlayClass {
  overlaytree::Overlay overlay;
  const wchar_t* name;     // the identifier's name, also the class's name
  const wchar_t* classId;  // text form
  CLSID clsid;
  const wchar_t* iconFile;  // the replacement file beside the DLL
  // A resource id, not a shell icon index; the icon test turns the index the DLL reports into an
  // id before comparing.
  int iconGroup;            // the DLL's icon group it falls back to
};

// Tests rely on the shape of this table: its rows are paired by position with the created
// overlays, and the class ids differ only in the last digit of Data1 (2, 3 and 4). The leading
// space in each name is part of the registry key's name.
const OverlayClass kClasses[] = {
    {overlaytree::kReadWrite,
     L" !Talvero Vove 2.7.2RW",
     L"{6B2E0D02-A7C4-0002-0702-3E81F5096B2D}",
     {0x6B2E0D02, 0xA7C4, 0x0002, {0x07, 0x02, 0x3E, 0x81, 0xF5, 0x09, 0x6B, 0x2D}},
     L"rw.ico",
     105},
    {overlaytree::kReadOnly,
     L" !Talvero Vove 2.7.2RO",
     L"{6B2E0D03-A7C4-0002-0702-3E81F5096B2D}",
     {0x6B2E0D03, 0xA7C4, 0x0002, {0x07, 0x02, 0x3E, 0x81, 0xF5, 0x09, 0x6B, 0x2D}},
     L"ro.ico",
     106},
    {overlaytree::kDone,
     L" !Talvero Vove 2.7.2Done",
     L"{6B2E0D04-A7C4-0002-0702-3E81F5096B2D}",
     {0x6B2E0D04, 0xA7C4, 0x0002, {0x07, 0x02, 0x3E, 0x81, 0xF5, 0x09, 0x6B, 0x2D}},
     L"done.ico",
     103},
};

std::wstring BuiltDll() { return serverdll::BuiltDll(OVERLAYEXT_RELATIVE_PATH); }

// An empty name reads the key's default value.
bool ReadMachineString(const std::wstring& key, const wchar_t* name, std::wstring* text) {
  return serverdll::ReadString(HKEY_LOCAL_MACHINE, key, name, text);
}

bool MachineKeyExists(const std::wstring& key) {
  return serverdll::KeyExists(HKEY_LOCAL_MACHINE, key);
}

// Every value the registration must write, for a DLL registered as path.
void ExpectRegistered(const std::wstring& path) {
  // A failed ASSERT in here leaves only this function, so the calling test still goes on to its
  // next step.
  for (const auto& c : kClasses) {
    SCOPED_TRACE(c.name);
    const std::wstring classKey = kClassesKey + std::wstring(c.classId);
    std::wstring text;
    ASSERT_TRUE(ReadMachineString(classKey, L"", &text));
    EXPECT_EQ(text, c.name);
    ASSERT_TRUE(ReadMachineString(classKey + L"\\InprocServer32", L"", &text));
    EXPECT_TRUE(SamePath(text, path)) << testing::PrintToString(text);
    ASSERT_TRUE(ReadMachineString(classKey + L"\\InprocServer32", L"ThreadingModel", &text));
    EXPECT_EQ(text, L"Apartment");
    // Explorer finds overlay handlers through this key: the subkey carries the name, and its
    // default value leads back to the class id checked above.
    ASSERT_TRUE(ReadMachineString(kIdentifiersKey + std::wstring(c.name), L"", &text));
    EXPECT_EQ(text, c.classId);
  }
}

void ExpectNothingRegistered() {
  for (const auto& c : kClasses) {
    SCOPED_TRACE(c.name);
    const std::wstring classKey = kClassesKey + std::wstring(c.classId);
    // The subkey is asked about separately so that a failure shows whether the whole class or only
    // an emptied class key was left behind.
    EXPECT_FALSE(MachineKeyExists(classKey + L"\\InprocServer32"));
    EXPECT_FALSE(MachineKeyExists(classKey));
    EXPECT_FALSE(MachineKeyExists(kIdentifiersKey + std::wstring(c.name)));
  }
}

// A copy of the built DLL in a folder of the test's own.
class OverlayExtTest : public ::testing::Test {
 protected:
  // A failed copy ends only this function; a derived SetUp has to check for that itself before it
  // goes on.
  void SetUp() override {
    dll_ = scratch_ / L"overlayext.dll";
    ASSERT_TRUE(CopyFileW(BuiltDll().c_str(), dll_.c_str(), FALSE))
        << testing::PrintToString(BuiltDll());
  }
  // Runs after a failed test too, so a test that stopped halfway leaves no keys for the next one.
  // The exit code is ignored because the keys are often gone already; the check that follows
  // decides.
  void TearDown() override {
    RunRegsvr32(L"/u /n /i " + Quoted(dll_));
    ExpectNothingRegistered();
  }

  ScratchFolder scratch_;
  std::wstring dll_;
};

TEST_F(OverlayExtTest, AnInstallerRegistersAndRemovesEveryKey) {
  // Without a command line and with the machine-wide one: the overlays
  // always register under HKEY_LOCAL_MACHINE.
  for (const wchar_t* install : {L"/i", L"/i:S"}) {
    SCOPED_TRACE(install);
    // /n keeps regsvr32 from calling DllRegisterServer, so the work goes through DllInstall, with
    // an empty command line for /i and with "S" for /i:S.
    ASSERT_EQ(RunRegsvr32(L"/n " + std::wstring(install) + L" " + Quoted(dll_)), 0);
    ExpectRegistered(dll_);
    // Again over an existing registration.
    ASSERT_EQ(RunRegsvr32(L"/n " + std::wstring(install) + L" " + Quoted(dll_)), 0);
    ExpectRegistered(dll_);
    ASSERT_EQ(RunRegsvr32(L"/u /n " + std::wstring(install) + L" " + Quoted(dll_)), 0);
    ExpectNothingRegistered();
    // Removing what is already gone still succeeds.
    EXPECT_EQ(RunRegsvr32(L"/u /n " + std::wstring(install) + L" " + Quoted(dll_)), 0);
  }
}

// A DLL installed as name_new.dll must register the path it will have later: overlayext_new.dll is
// entered as overlayext.dll in the same folder. The suffix is matched by case, so
// overlayext_NEW.DLL is entered under its own name.
TEST_F(OverlayExtTest, ANewDllRegistersTheFinalName) {
  const struct {
    const wchar_t* file;
    const wchar_t* registered;
  } cases[] = {
      {L"overlayext_new.dll", L"overlayext.dll"},
      {L"overlayext_NEW.DLL", L"overlayext_NEW.DLL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::wstring copy = scratch_ / c.file;
    ASSERT_TRUE(CopyFileW(dll_.c_str(), copy.c_str(), FALSE));
    ASSERT_EQ(RunRegsvr32(L"/n /i " + Quoted(copy)), 0);
    ExpectRegistered(scratch_ / c.registered);
    // Removal runs from the same copy, whose file name differs from the registered one in the
    // first case.
    ASSERT_EQ(RunRegsvr32(L"/u /n /i " + Quoted(copy)), 0);
    ExpectNothingRegistered();
  }
}

TEST_F(OverlayExtTest, ExportsItsEntryPointsAndImportsOnlySystemDlls) {
  serverdll::ExpectExportsAndSystemImports(dll_);
}

// Collects the numeric ids of icon groups in enumeration order; groups carries the address of the
// caller's vector. A group named by a string is left out. Returning TRUE keeps the enumeration
// going.
BOOL CALLBACK CollectGroup(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR groups) {
  if (IS_INTRESOURCE(name)) {
    reinterpret_cast<std::vector<int>*>(groups)->push_back(
        static_cast<int>(reinterpret_cast<ULONG_PTR>(name)));
  }
  return TRUE;
}

TEST_F(OverlayExtTest, CarriesTheThreeBadgesInTheShellsOrder) {
  // Mapped as data only: the resources can be read without running the DLL's code.
  HMODULE module = LoadLibraryExW(dll_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  std::vector<int> groups;
  EnumResourceNamesW(module, RT_GROUP_ICON, CollectGroup, reinterpret_cast<LONG_PTR>(&groups));
  FreeLibrary(module);
  // Icon indexes 0, 1 and 2 of the shell.
  EXPECT_EQ(groups, (std::vector<int>{103, 105, 106}));
  // Index -1 with no output arrays asks for the number of icons, which would also count a group
  // that CollectGroup skipped for having a string name.
  EXPECT_EQ(ExtractIconExW(dll_.c_str(), -1, nullptr, nullptr, 0), 3u);
  for (int index = 0; index < 3; ++index) {
    HICON large = nullptr;
    EXPECT_EQ(ExtractIconExW(dll_.c_str(), index, &large, nullptr, 1), 1u) << index;
    if (large) DestroyIcon(large);
  }
}

// Nothing in this DLL fills its table of texts, which stays empty: it
// carries neither the language archive nor the compiled English texts (the
// menu's labels stand for them), in either width.
TEST_F(OverlayExtTest, CarriesNoTexts) {
  HMODULE module = LoadLibraryExW(dll_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(FindResourceW(module, MAKEINTRESOURCEW(111), L"BIN"), nullptr);
  FreeLibrary(module);

  std::string bytes;
  ASSERT_TRUE(ScratchFolder::ReadBytes(dll_, &bytes));
  for (const char* text : {"Cancel receiving", "Remove from all devices", "Remove from this device",
                           "Share with %APPNAME%", "Vove to this device"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(bytes.find(text), std::string::npos);
    std::string wide;
    for (const char* c = text; *c; ++c) wide += std::string{*c, '\0'};
    EXPECT_EQ(bytes.find(wide), std::string::npos);
  }
}

// A registered copy and an apartment of the test's own, as in Explorer.
class RegisteredOverlayExtTest : public OverlayExtTest {
 protected:
  void SetUp() override {
    OverlayExtTest::SetUp();
    // An ASSERT that fails in the base SetUp returns only from there, so without this check a DLL
    // that was never copied would be registered.
    if (HasFatalFailure()) return;
    ASSERT_EQ(RunRegsvr32(L"/n /i " + Quoted(dll_)), 0);
    // The overlays are registered as Apartment, so in this single-threaded apartment COM hands out
    // direct pointers and no proxies. The tests of reference counts depend on that.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    comReady_ = true;
  }
  // The order matters: COM is closed first, then the DLL is unloaded, and only then does the base
  // class unregister it. comReady_ covers a SetUp that stopped early, where CoUninitialize would
  // have nothing to balance.
  void TearDown() override {
    if (comReady_) CoUninitialize();
    // The DLL exports no DllCanUnloadNow, so COM keeps it loaded for the
    // life of the process, as Explorer does; the test unloads it so that
    // its folder can go.
    serverdll::Unload(dll_);
    OverlayExtTest::TearDown();
  }

  // The caller owns the one reference returned and must release it. On failure the result is null
  // and the test is marked failed but continues, since ASSERT cannot be used in a function that
  // returns a value; callers therefore check for null.
  static IShellIconOverlayIdentifier* Create(const OverlayClass& c) {
    IShellIconOverlayIdentifier* overlay = nullptr;
    HRESULT result =
        CoCreateInstance(c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IShellIconOverlayIdentifier,
                         reinterpret_cast<void**>(&overlay));
    EXPECT_EQ(result, S_OK);
    return SUCCEEDED(result) ? overlay : nullptr;
  }

  bool comReady_ = false;
};

TEST_F(RegisteredOverlayExtTest, ComCreatesEachOverlayFromTheRegisteredCopy) {
  for (const auto& c : kClasses) {
    SCOPED_TRACE(c.name);
    IShellIconOverlayIdentifier* overlay = Create(c);
    ASSERT_NE(overlay, nullptr);
    // Starts out non-null so that the check below proves the failed call cleared it.
    void* other = &other;
    EXPECT_EQ(overlay->QueryInterface(IID_IPersistFile, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    // A count of 2 here shows that creation handed over exactly one reference; the last Release
    // must then reach 0.
    EXPECT_EQ(overlay->AddRef(), 2u);
    EXPECT_EQ(overlay->Release(), 1u);
    wchar_t file[MAX_PATH] = {};
    int index = -1;
    DWORD flags = 0;
    EXPECT_EQ(overlay->GetOverlayInfo(file, MAX_PATH, &index, &flags), S_OK);
    // No icon file lies beside the DLL yet, so the overlay names its own module. That also proves
    // COM loaded the registered copy and not the build's output.
    EXPECT_TRUE(SamePath(file, dll_)) << testing::PrintToString(std::wstring(file));
    EXPECT_EQ(overlay->Release(), 0u);
  }
}

TEST_F(RegisteredOverlayExtTest, ClassObjectsOnlyForTheThreeOverlays) {
  IClassFactory* factory = nullptr;
  ASSERT_EQ(CoGetClassObject(kClasses[1].clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  // Finds the module that CoGetClassObject has just loaded, without adding a reference to it.
  HMODULE module = GetModuleHandleW(dll_.c_str());
  ASSERT_NE(module, nullptr);
  using GetClassObjectFunction = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
  // The export is called directly because COM would reject unregistered class ids before the DLL
  // was ever asked.
  auto getClassObject = Export<GetClassObjectFunction>(module, "DllGetClassObject");
  ASSERT_NE(getClassObject, nullptr);

  // The context menu's classes (indexes 0, 1, 5 and 6) belong to the other
  // DLL.
  for (unsigned index : {0u, 1u, 5u, 6u}) {
    CLSID other = kClasses[0].clsid;
    // Only the last digit changes: index 5 gives Data1 0x6B2E0D05, with the rest of the GUID as in
    // the overlays' own ids.
    other.Data1 = 0x6B2E0D00u | index;
    void* object = &object;
    EXPECT_EQ(getClassObject(other, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
  }
  // A class object is a factory and nothing else.
  void* object = &object;
  EXPECT_EQ(getClassObject(kClasses[1].clsid, IID_IShellIconOverlayIdentifier, &object),
            E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);

  // Aggregation is refused.
  int outerObject = 0;
  // Set again because the previous refusal left it null. The outer object is merely the address of
  // an int, so the factory has to refuse before calling anything on it.
  object = &object;
  EXPECT_EQ(
      factory->CreateInstance(reinterpret_cast<IUnknown*>(&outerObject), IID_IUnknown, &object),
      CLASS_E_NOAGGREGATION);
  EXPECT_EQ(object, nullptr);
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IShellIconOverlayIdentifier, &object), S_OK);
  static_cast<IShellIconOverlayIdentifier*>(object)->Release();
  factory->Release();
}

TEST_F(RegisteredOverlayExtTest, MarksTheItemsOfSyncFoldersOnlyWhileSwitchedOn) {
  const std::wstring tree = scratch_ / L"tree";
  ASSERT_TRUE(overlaytree::Build(tree));
  VoveSetting enable(L"EnableOverlay");
  std::vector<IShellIconOverlayIdentifier*> overlays;
  // Created once, before any state is set, so each answer must follow the setting at the time of
  // the call and not at creation.
  for (const auto& c : kClasses) overlays.push_back(Create(c));
  for (auto* overlay : overlays) ASSERT_NE(overlay, nullptr);

  const struct {
    const char* state;
    bool on;
  } states[] = {{"1", true}, {"0", false}, {"value missing", false}, {"key missing", false}};
  for (const auto& state : states) {
    // The switched-on state comes first, so the later ones also show that the overlays go away
    // again. A missing value or key counts as off.
    SCOPED_TRACE(state.state);
    const std::string name = state.state;
    if (name == "1") {
      ASSERT_TRUE(enable.Set(1));
    } else if (name == "0") {
      ASSERT_TRUE(enable.Set(0));
    } else if (name == "value missing") {
      ASSERT_TRUE(enable.RemoveValue());
    } else {
      ASSERT_TRUE(enable.HideKey());
    }
    for (size_t i = 0; i < 3; ++i) {
      for (const auto& item : overlaytree::Items()) {
        const std::wstring path = tree + L"\\" + item.relative;
        // While switched on, the item's own flag for this overlay decides; in the other states
        // every item must be answered with S_FALSE, which is not an error.
        const bool member = state.on && item.member[kClasses[i].overlay];
        EXPECT_EQ(overlays[i]->IsMemberOf(path.c_str(), 0), member ? S_OK : S_FALSE)
            << testing::PrintToString(std::wstring(kClasses[i].name)) << " asked about "
            << testing::PrintToString(path);
      }
    }
    // Called after every state, so a hidden key is back before the setting is used again or the
    // test ends.
    enable.ShowKey();
  }
  for (auto* overlay : overlays) overlay->Release();
}

TEST_F(RegisteredOverlayExtTest, NamesTheIconBesideTheDllElseItsOwnBadge) {
  // Which group each shell icon index names.
  HMODULE module = LoadLibraryExW(dll_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  std::vector<int> groups;
  EnumResourceNamesW(module, RT_GROUP_ICON, CollectGroup, reinterpret_cast<LONG_PTR>(&groups));
  FreeLibrary(module);

  for (const auto& c : kClasses) {
    SCOPED_TRACE(c.name);
    IShellIconOverlayIdentifier* overlay = Create(c);
    ASSERT_NE(overlay, nullptr);
    wchar_t file[MAX_PATH] = {};
    int index = -1;
    DWORD flags = 0;
    ASSERT_EQ(overlay->GetOverlayInfo(file, MAX_PATH, &index, &flags), S_OK);
    EXPECT_TRUE(SamePath(file, dll_)) << testing::PrintToString(std::wstring(file));
    EXPECT_EQ(flags, static_cast<DWORD>(ISIOI_ICONFILE | ISIOI_ICONINDEX));
    ASSERT_GE(index, 0);
    ASSERT_LT(static_cast<size_t>(index), groups.size());
    // The reported index is a position in the enumeration: with groups 103, 105 and 106, the
    // read-write overlay must report 1 to reach group 105.
    EXPECT_EQ(groups[static_cast<size_t>(index)], c.iconGroup);

    const std::wstring beside = scratch_ / c.iconFile;
    // The content is no real icon; the file's presence alone must switch the answer. Each class
    // has its own file name, so files left from earlier rounds do not affect later ones.
    ASSERT_TRUE(ScratchFolder::WriteBytes(beside, "icon"));
    // Reset so that the check below shows the call leaves the index alone when it names an icon
    // file. The same object is asked again, so the file must be looked for on each call.
    index = -1;
    ASSERT_EQ(overlay->GetOverlayInfo(file, MAX_PATH, &index, &flags), S_OK);
    EXPECT_TRUE(SamePath(file, beside)) << testing::PrintToString(std::wstring(file));
    EXPECT_EQ(flags, static_cast<DWORD>(ISIOI_ICONFILE));
    EXPECT_EQ(index, -1);

    int priority = -1;
    EXPECT_EQ(overlay->GetPriority(&priority), S_OK);
    // Zero is the highest priority, and all three overlays report it.
    EXPECT_EQ(priority, 0);
    overlay->Release();
  }
}

}  // namespace
