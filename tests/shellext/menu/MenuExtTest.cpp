// The built menuext.dll, used the way an installer and Explorer use it:
// Wine's own regsvr32 of this architecture registers and removes a copy of
// it in a folder of the test's own, the registry is read back in this
// architecture's view, the handlers are made through COM, the context menu
// is given the shell's own data objects of real files in sync folders and
// fills a real menu, and its commands reach a real message-mode pipe under
// the application's names. Wine's shell does not load context-menu
// handlers itself (TheShellsMenuOfAFileShowsTheItems records it), so the
// test plays Explorer's part; Wine's COM reads no per-user classes, so the
// handlers are made under their machine-wide identifiers.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/BitmapPixels.h"
#include "tests/support/CommandPipeServer.h"
#include "tests/support/MenuReader.h"
#include "tests/support/OverlayTree.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ServerDll.h"
#include "tests/support/SolidIcon.h"
#include "tests/support/StandIn.h"
#include "tests/support/SyncTree.h"
#include "tests/support/UninstallKey.h"
#include "tests/support/VoveSetting.h"

namespace {

using serverdll::Export;
using serverdll::KeyExists;
using serverdll::Quoted;
using serverdll::ReadString;
using serverdll::RunRegsvr32;
using serverdll::SamePath;

// The labels of the five items by command offset, for the user-interface
// languages whose labels the test knows: English from the compiled table,
// French from the DLL's own archive ("French!fr.txt"). A language is known
// by its ISO 639 letters alone: no archive entry is for one country of
// these two, so every region of them gets these labels.
struct LanguageLabels {
  const wchar_t* language;  // ISO 639
  const wchar_t* labels[6];
};
const LanguageLabels kLanguageLabels[] = {
    {L"en",
     {nullptr, L"Share with Talvero Vove", L"Vove to this device", L"Cancel receiving",
      L"Remove from this device", L"Remove from all devices"}},
    {L"fr",
     {nullptr, L"Partager avec Talvero Vove", L"R\u00E9cup\u00E9rer sur cet appareil avec Vove",
      L"Annuler la r\u00E9ception", L"Supprimer de cet appareil",
      L"Supprimer de tous les appareils"}},
};

bool UnderWine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// The first of the user's preferred UI languages ("fr-FR"), which the DLL
// chooses its texts by; empty when there is none.
std::wstring PreferredUiLanguage() {
  ULONG count = 0;
  ULONG size = 0;
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) || size == 0) {
    return std::wstring();
  }
  std::vector<wchar_t> names(size, L'\0');
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, names.data(), &size)) {
    return std::wstring();
  }
  return names.data();
}

// The known labels of a language name ("fr-FR") or a Unix locale
// ("fr_FR.UTF-8"); null when the test knows none.
const LanguageLabels* LabelsOf(const std::wstring& name) {
  const std::wstring letters = name.substr(0, name.find_first_of(L"-_."));
  for (const LanguageLabels& l : kLanguageLabels) {
    if (letters == l.language) return &l;
  }
  return nullptr;
}

using serverdll::ClassOf;

std::wstring ClassText(unsigned index) {
  wchar_t text[64];
  wsprintfW(text, L"{6B2E0D%02X-A7C4-0002-0702-3E81F5096B2D}", index);
  return text;
}

// One registration: per user under HKEY_CURRENT_USER, machine-wide (the
// service installation) under HKEY_LOCAL_MACHINE.
struct RegistrationSet {
  const char* name;
  HKEY root;
  const wchar_t* handler;
  unsigned menuClass;
  unsigned iconClass;
  const wchar_t* installLine;  // regsvr32's /i argument
};
const RegistrationSet kUserSet = {"per user", HKEY_CURRENT_USER, L"Talvero Vove 2.7.2", 0, 1,
                                  L"/i"};
const RegistrationSet kMachineSet = {
    "per machine", HKEY_LOCAL_MACHINE, L"Talvero Vove Service 2.7.2", 5, 6, L"/i:S"};

const wchar_t* const kMenuHandlerParents[] = {
    L"Software\\Classes\\*\\shellex\\ContextMenuHandlers\\",
    L"Software\\Classes\\lnkfile\\shellex\\ContextMenuHandlers\\",
    L"Software\\Classes\\Directory\\shellex\\ContextMenuHandlers\\",
};
const wchar_t kIconHandlerKey[] = L"Software\\Classes\\Talvero Vove\\shellex\\IconHandler";
// The file class's own keys, which belong to the application's installer.
const wchar_t* const kFileClassKeys[] = {L"Software\\Classes\\Talvero Vove\\shellex",
                                         L"Software\\Classes\\Talvero Vove"};

std::wstring ClassKey(unsigned index) { return L"Software\\Classes\\CLSID\\" + ClassText(index); }

// The keys of the other DLL's registration (under HKEY_LOCAL_MACHINE),
// children before their parents.
std::vector<std::wstring> OverlayKeys() {
  std::vector<std::wstring> keys;
  for (const wchar_t* suffix : {L"RW", L"RO", L"Done"}) {
    keys.push_back(
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellIconOverlayIdentifiers\\ "
        L"!Talvero Vove 2.7.2" +
        std::wstring(suffix));
  }
  for (unsigned index : {2u, 3u, 4u}) {
    keys.push_back(ClassKey(index) + L"\\InprocServer32");
    keys.push_back(ClassKey(index));
  }
  return keys;
}

// Every key of a set, children before their parents, with the menu class's
// "Settings" key, which the registration never writes but removes.
std::vector<std::wstring> KeysOf(const RegistrationSet& set) {
  std::vector<std::wstring> keys;
  for (const wchar_t* parent : kMenuHandlerParents) {
    keys.push_back(parent + std::wstring(set.handler));
  }
  keys.push_back(ClassKey(set.menuClass) + L"\\Settings");
  for (unsigned index : {set.menuClass, set.iconClass}) {
    keys.push_back(ClassKey(index) + L"\\InprocServer32");
    keys.push_back(ClassKey(index));
  }
  keys.push_back(kIconHandlerKey);
  return keys;
}

void ExpectRegistered(const RegistrationSet& set, const std::wstring& path) {
  SCOPED_TRACE(set.name);
  for (unsigned index : {set.menuClass, set.iconClass}) {
    SCOPED_TRACE(testing::PrintToString(ClassText(index)));
    std::wstring text;
    EXPECT_TRUE(ReadString(set.root, ClassKey(index), L"", &text));
    EXPECT_EQ(text, set.handler);
    EXPECT_TRUE(ReadString(set.root, ClassKey(index) + L"\\InprocServer32", L"", &text));
    EXPECT_TRUE(SamePath(text, path)) << testing::PrintToString(text);
    EXPECT_TRUE(
        ReadString(set.root, ClassKey(index) + L"\\InprocServer32", L"ThreadingModel", &text));
    EXPECT_EQ(text, L"Apartment");
  }
  for (const wchar_t* parent : kMenuHandlerParents) {
    std::wstring text;
    EXPECT_TRUE(ReadString(set.root, parent + std::wstring(set.handler), L"", &text)) << parent;
    EXPECT_EQ(text, ClassText(set.menuClass));
  }
  std::wstring text;
  EXPECT_TRUE(ReadString(set.root, kIconHandlerKey, L"", &text));
  EXPECT_EQ(text, ClassText(set.iconClass));
}

void ExpectNotRegistered(const RegistrationSet& set) {
  SCOPED_TRACE(set.name);
  for (const std::wstring& key : KeysOf(set)) {
    EXPECT_FALSE(KeyExists(set.root, key)) << testing::PrintToString(key);
  }
}

// The test's own clean-up: whatever either registration left, and the keys
// that the registration made on its way (those that did not exist before).
class RegistryTrail {
 public:
  RegistryTrail() {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      for (const wchar_t* parent : kMenuHandlerParents) {
        std::wstring key = parent;
        key.pop_back();  // ...\ContextMenuHandlers, ...\shellex, the class
        for (int level = 0; level < 3; ++level) {
          Note(root, key);
          key.resize(key.rfind(L'\\'));
        }
      }
      for (const wchar_t* key : kFileClassKeys) Note(root, key);
      Note(root, L"Software\\Classes\\CLSID");
    }
  }
  ~RegistryTrail() {
    for (const RegistrationSet* set : {&kUserSet, &kMachineSet}) Remove(*set);
    for (const auto& made : made_) {
      RegDeleteKeyExW(made.first, made.second.c_str(), serverdll::kView, 0);
    }
  }
  RegistryTrail(const RegistryTrail&) = delete;
  RegistryTrail& operator=(const RegistryTrail&) = delete;

  static void Remove(const RegistrationSet& set) {
    for (const std::wstring& key : KeysOf(set)) {
      RegDeleteKeyExW(set.root, key.c_str(), serverdll::kView, 0);
    }
  }

 private:
  void Note(HKEY root, const std::wstring& key) {
    if (!KeyExists(root, key)) made_.emplace_back(root, key);
  }
  std::vector<std::pair<HKEY, std::wstring>> made_;  // children before parents
};

// Runs a clean-up when the scope ends, also after a failed assertion.
template <class Function>
class AtExit {
 public:
  explicit AtExit(Function function) : function_(function) {}
  ~AtExit() { function_(); }
  AtExit(const AtExit&) = delete;
  AtExit& operator=(const AtExit&) = delete;

 private:
  Function function_;
};

using serverdll::LoadedCopy;

// Longer than a command's sender may take on a busy machine: its wait for
// the application's pipe (30 s), and the application's start before it.
constexpr DWORD kSenderEndMs = kClientLimitMs;

// The threads this process starts from now on. Each menu command runs on a
// detached thread of the DLL, which must have ended before the DLL goes.
class NewThreads {
 public:
  NewThreads() : before_(Current()) {}

  std::vector<DWORD> Started() const {
    std::vector<DWORD> started;
    for (DWORD id : Current()) {
      if (!before_.count(id)) started.push_back(id);
    }
    return started;
  }
  // True when no thread was started since. Otherwise false, once those
  // threads have ended: the DLL they run in must not go before them.
  bool NoneStarted() const {
    if (Started().empty()) return true;
    WaitForEnd(kSenderEndMs);
    return false;
  }
  // True when every thread started since has ended within ms.
  bool WaitForEnd(DWORD ms) const {
    const DWORD start = GetTickCount();
    for (DWORD id : Started()) {
      HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, id);
      if (!thread) continue;
      const DWORD spent = GetTickCount() - start;
      const DWORD result = WaitForSingleObject(thread, spent < ms ? ms - spent : 0);
      CloseHandle(thread);
      if (result != WAIT_OBJECT_0) return false;
    }
    return true;
  }

 private:
  static std::set<DWORD> Current() {
    std::set<DWORD> ids;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return ids;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
      if (entry.th32OwnerProcessID == GetCurrentProcessId()) ids.insert(entry.th32ThreadID);
    }
    CloseHandle(snapshot);
    return ids;
  }

  std::set<DWORD> before_;
};

// A COM pointer released when it goes.
template <class T>
class ComRef {
 public:
  ComRef() = default;
  explicit ComRef(T* object) : object_(object) {}
  ~ComRef() { Reset(); }
  ComRef(ComRef&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  void** Out() {
    Reset();
    return reinterpret_cast<void**>(&object_);
  }
  void Reset() {
    if (object_) object_->Release();
    object_ = nullptr;
  }

 private:
  T* object_ = nullptr;
};

// A selection as the shell hands it to a handler: the shell's own data
// object of children of one folder (Wine has no SHCreateDataObject).
ComRef<IDataObject> SelectionOf(const std::wstring& folder,
                                const std::vector<std::wstring>& names) {
  ComRef<IDataObject> selection;
  ComRef<IShellFolder> desktop;
  if (FAILED(SHGetDesktopFolder(reinterpret_cast<IShellFolder**>(desktop.Out())))) {
    return selection;
  }
  PIDLIST_RELATIVE folderId = nullptr;
  std::wstring display = folder;
  if (FAILED(
          desktop->ParseDisplayName(nullptr, nullptr, &display[0], nullptr, &folderId, nullptr))) {
    return selection;
  }
  ComRef<IShellFolder> parent;
  const HRESULT bound = desktop->BindToObject(folderId, nullptr, IID_IShellFolder, parent.Out());
  CoTaskMemFree(folderId);
  if (FAILED(bound)) return selection;
  std::vector<PCUITEMID_CHILD> children;
  bool parsed = true;
  for (const std::wstring& name : names) {
    std::wstring child = name;
    PIDLIST_RELATIVE id = nullptr;
    if (FAILED(parent->ParseDisplayName(nullptr, nullptr, &child[0], nullptr, &id, nullptr))) {
      parsed = false;
      break;
    }
    children.push_back(static_cast<PCUITEMID_CHILD>(id));
  }
  if (parsed) {
    parent->GetUIObjectOf(nullptr, static_cast<UINT>(children.size()), children.data(),
                          IID_IDataObject, nullptr, selection.Out());
  }
  for (PCUITEMID_CHILD id : children) CoTaskMemFree(const_cast<ITEMIDLIST*>(id));
  return selection;
}

// The paths of the selection as a handler reads them (CF_HDROP).
std::vector<std::wstring> DroppedPaths(IDataObject* selection) {
  std::vector<std::wstring> paths;
  FORMATETC format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium = {};
  if (FAILED(selection->GetData(&format, &medium))) return paths;
  const HDROP drop = static_cast<HDROP>(medium.hGlobal);
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    std::wstring path(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
    path.resize(DragQueryFileW(drop, i, &path[0], static_cast<UINT>(path.size())));
    paths.push_back(path);
  }
  ReleaseStgMedium(&medium);
  return paths;
}

// A popup menu with two items of other handlers around the place where the
// handler inserts; destroyed when it goes.
class HostMenu {
 public:
  static constexpr UINT kFirst = 100;    // idCmdFirst
  static constexpr UINT kOthers = 9000;  // the ids of the items already there

  HostMenu() : menu_(CreatePopupMenu()) {
    InsertMenuW(menu_, 0, MF_BYPOSITION | MF_STRING, kOthers, L"Open");
    InsertMenuW(menu_, 1, MF_BYPOSITION | MF_STRING, kOthers + 1, L"Properties");
  }
  ~HostMenu() { DestroyMenu(menu_); }
  HostMenu(const HostMenu&) = delete;
  HostMenu& operator=(const HostMenu&) = delete;

  // Has the handler insert its items between "Open" and "Properties".
  HRESULT Query(IContextMenu* handler, UINT last = 0x7FFF, UINT flags = CMF_NORMAL) {
    return handler->QueryContextMenu(menu_, 1, kFirst, last, flags);
  }
  // What lies between the two items of the others; empty when they are not
  // first and last.
  std::vector<MenuEntry> Inserted() const {
    std::vector<MenuEntry> entries = ReadMenu(menu_);
    if (entries.size() < 2 || entries.front().id != kOthers || entries.back().id != kOthers + 1) {
      ADD_FAILURE() << "the items already in the menu were moved";
      return {};
    }
    return std::vector<MenuEntry>(entries.begin() + 1, entries.end() - 1);
  }
  HMENU get() const { return menu_; }

 private:
  HMENU menu_;
};

HRESULT Invoke(IContextMenu* handler, const char* verb) {
  CMINVOKECOMMANDINFO info = {};
  info.cbSize = sizeof(info);
  info.lpVerb = verb;
  info.nShow = SW_SHOWNORMAL;
  return handler->InvokeCommand(&info);
}
HRESULT Invoke(IContextMenu* handler, UINT offset) {
  return Invoke(handler, MAKEINTRESOURCEA(offset));
}

std::wstring HelpText(IContextMenu* handler, UINT offset) {
  wchar_t text[512] = {};
  if (handler->GetCommandString(offset, GCS_HELPTEXTW, nullptr, reinterpret_cast<char*>(text),
                                512) != S_OK) {
    return L"(no help text)";
  }
  return text;
}

std::string Utf8(const std::wstring& text) { return overlaytree::ToUtf8(text); }
std::string Bencoded(const std::string& text) { return std::to_string(text.size()) + ":" + text; }

// The messages a command must send for paths (UTF-8, dictionary keys in
// byte order).
std::string ShareMessage(const std::vector<std::wstring>& paths) {
  std::string files;
  for (const std::wstring& path : paths) files += Bencoded(Utf8(path));
  return "d6:actioni7e5:filesl" + files + "e4:lasti1ee";
}
std::vector<std::string> PathMessages(int action, const std::vector<std::wstring>& paths) {
  std::vector<std::string> messages;
  for (size_t i = 0; i < paths.size(); ++i) {
    messages.push_back("d6:actioni" + std::to_string(action) + "e" +
                       (i + 1 == paths.size() ? "4:lasti1e" : "") + "4:path" +
                       Bencoded(Utf8(paths[i])) + "e");
  }
  return messages;
}

// The folder-type record of a sync root.
std::string FolderType(int type, bool mode, const std::wstring& owner, bool disableRemoval) {
  return std::string("d") + (disableRemoval ? "31:disable_remove_from_all_devicesi1e" : "") +
         "4:modei" + (mode ? "1" : "0") + "e5:owner" + Bencoded(Utf8(owner)) + "4:typei" +
         std::to_string(type) + "ee";
}

// Sync folders on disk: "sync" (read-write, selective, the user's) with an
// ordinary file, a second one, a folder, an idle and a receiving
// placeholder; "readonly" (type 1); "nodelete" (removal from all devices
// disabled); "other" (owned by the user's name in other letter case);
// "plain", in no sync folder.
bool BuildSyncTree(const std::wstring& tree) {
  const std::wstring user = overlaytree::UserName();
  auto root = [&](const wchar_t* name, const std::string& record) {
    return synctree::MakeRoot(tree + L"\\" + name, record);
  };
  auto placeholder = [&](const wchar_t* name, int progress) {
    return synctree::MakePlaceholder(tree + L"\\sync\\" + name, progress);
  };
  return !user.empty() && overlaytree::OtherCase(user) != user &&
         root(L"sync", FolderType(2, true, user, false)) &&
         ScratchFolder::WriteBytes(tree + L"\\sync\\g.txt", "content") &&
         ScratchFolder::MakeFolders(tree + L"\\sync\\dir") && placeholder(L"idle.tvls", -1) &&
         placeholder(L"recv.tvls", 40) && root(L"readonly", FolderType(1, true, user, false)) &&
         root(L"nodelete", FolderType(2, true, user, true)) &&
         root(L"other", FolderType(2, true, overlaytree::OtherCase(user), false)) &&
         ScratchFolder::WriteBytes(tree + L"\\plain\\f.txt", "content");
}

// Which bitmap each item shows: share, sync and cancel the first, removal
// from this device the second, removal from all devices the third.
int BitmapIndexOf(UINT offset) { return offset <= 3 ? 0 : static_cast<int>(offset) - 3; }

// A copy of the built DLL in a folder of the test's own; the registry
// cleaned of both registrations afterwards.
class MenuExtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dll_ = scratch_ / L"menuext.dll";
    ASSERT_TRUE(CopyFileW(serverdll::BuiltDll(MENUEXT_RELATIVE_PATH).c_str(), dll_.c_str(), FALSE))
        << testing::PrintToString(serverdll::BuiltDll(MENUEXT_RELATIVE_PATH));
  }
  void TearDown() override {
    // A command's thread runs in the DLL: the DLL stays while one runs.
    if (commands_ && !commands_->WaitForEnd(kSenderEndMs)) {
      ADD_FAILURE() << "a command's thread still runs; the DLL is left loaded";
      copy_.release();
      return;
    }
    copy_.reset();
    serverdll::Unload(dll_);
  }

  // The threads started from now on (commands' senders); TearDown waits for
  // them.
  const NewThreads& WatchCommands() {
    commands_.reset(new NewThreads);
    return *commands_;
  }
  // A fresh load of the copy, kept until TearDown.
  const LoadedCopy& Load() {
    copy_.reset(new LoadedCopy(dll_));
    return *copy_;
  }

  // The labels that this process's UI language must show; *labels stays
  // null when the test failed or was skipped here. Under Wine the language
  // follows the LC_ALL of the process, which CTest sets for each run of the
  // label cases (tests/CMakeLists.txt): a run whose language did not follow
  // fails, as the labels it is there for would go unchecked.
  void ExpectedLabels(const LanguageLabels** labels) {
    *labels = nullptr;
    const std::wstring language = PreferredUiLanguage();
    const LanguageLabels* shown = LabelsOf(language);
    wchar_t lcAll[64] = {};
    const DWORD length = GetEnvironmentVariableW(L"LC_ALL", lcAll, 64);
    const LanguageLabels* asked = length > 0 && length < 64 ? LabelsOf(lcAll) : nullptr;
    if (asked && shown != asked) {
      if (UnderWine()) {
        FAIL() << "Wine did not take the UI language from LC_ALL=" << Utf8(lcAll)
               << ": the process has " << testing::PrintToString(language);
      }
      GTEST_SKIP() << "only Wine takes the UI language from LC_ALL";
    }
    if (!shown) {
      GTEST_SKIP() << "no labels known for the UI language " << testing::PrintToString(language);
    }
    *labels = shown;
  }

  RegistryTrail trail_;
  ScratchFolder scratch_;
  std::wstring dll_;
  std::unique_ptr<NewThreads> commands_;
  std::unique_ptr<LoadedCopy> copy_;
};

TEST_F(MenuExtTest, AnInstallerRegistersEachSetBesideTheOtherAndRemovesOnlyItsOwn) {
  ASSERT_EQ(RunRegsvr32(L"/n /i " + Quoted(dll_)), 0);
  ExpectRegistered(kUserSet, dll_);
  ExpectNotRegistered(kMachineSet);
  ASSERT_EQ(RunRegsvr32(L"/n /i:S " + Quoted(dll_)), 0);
  ExpectRegistered(kMachineSet, dll_);
  ExpectRegistered(kUserSet, dll_);
  // Again over an existing registration.
  ASSERT_EQ(RunRegsvr32(L"/n /i " + Quoted(dll_)), 0);
  ExpectRegistered(kUserSet, dll_);

  // A "Settings" key of the menu class (this DLL never writes one) goes
  // with the registration.
  for (const RegistrationSet* set : {&kUserSet, &kMachineSet}) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(set->root, (ClassKey(set->menuClass) + L"\\Settings").c_str(), 0,
                              nullptr, 0, KEY_WRITE | serverdll::kView, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  for (const RegistrationSet* set : {&kUserSet, &kMachineSet}) {
    SCOPED_TRACE(set->name);
    ASSERT_EQ(RunRegsvr32(L"/u /n " + std::wstring(set->installLine) + L" " + Quoted(dll_)), 0);
    ExpectNotRegistered(*set);
    // The file class's own keys stay.
    for (const wchar_t* key : kFileClassKeys) EXPECT_TRUE(KeyExists(set->root, key)) << key;
    if (set == &kUserSet) ExpectRegistered(kMachineSet, dll_);
  }
  // Removing what is already gone still succeeds.
  for (const RegistrationSet* set : {&kUserSet, &kMachineSet}) {
    EXPECT_EQ(RunRegsvr32(L"/u /n " + std::wstring(set->installLine) + L" " + Quoted(dll_)), 0)
        << set->name;
  }
}

// The registry root follows each call: a per-user and a machine-wide
// registration made in one process each write their own set.
TEST_F(MenuExtTest, OneProcessRegistersPerUserThenPerMachine) {
  LoadedCopy copy(dll_);
  ASSERT_NE(copy.module(), nullptr);
  ASSERT_EQ(copy.Install(TRUE, L""), S_OK);
  ASSERT_EQ(copy.Install(TRUE, L"S"), S_OK);
  ExpectRegistered(kUserSet, dll_);
  ExpectRegistered(kMachineSet, dll_);
  ASSERT_EQ(copy.Install(FALSE, L"S"), S_OK);
  ExpectNotRegistered(kMachineSet);
  ExpectRegistered(kUserSet, dll_);
}

TEST_F(MenuExtTest, ANewDllRegistersTheFinalName) {
  const struct {
    const wchar_t* file;
    const wchar_t* registered;
  } cases[] = {
      {L"menuext_new.dll", L"menuext.dll"},
      {L"menuext_NEW.DLL", L"menuext_NEW.DLL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.file)));
    const std::wstring copy = scratch_ / c.file;
    ASSERT_TRUE(CopyFileW(dll_.c_str(), copy.c_str(), FALSE));
    ASSERT_EQ(RunRegsvr32(L"/n /i " + Quoted(copy)), 0);
    ExpectRegistered(kUserSet, scratch_ / c.registered);
    ASSERT_EQ(RunRegsvr32(L"/u /n /i " + Quoted(copy)), 0);
    ExpectNotRegistered(kUserSet);
  }
}

// A path that fills GetModuleFileNameW's 260 characters is cut: registering
// it would name another file, so neither DLL registers and what stands
// stays.
TEST_F(MenuExtTest, NeitherDllRegistersFromAPathThatDoesNotFit) {
  // The per-user registration of the short copy stands throughout.
  {
    LoadedCopy copy(dll_);
    ASSERT_EQ(copy.Install(TRUE, L""), S_OK);
  }
  std::wstring deep = L"\\\\?\\" + scratch_.path();
  // The deep folders go by their long names; the overlays' keys, should a
  // fault register them, go too.
  const std::wstring top = deep + L"\\" + std::wstring(60, L'd');
  AtExit cleanUp([&top] {
    ScratchFolder::RemoveTree(top);
    for (const std::wstring& key : OverlayKeys()) {
      RegDeleteKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), serverdll::kView, 0);
    }
  });
  while (deep.size() < 4 + 280) {
    deep += L"\\" + std::wstring(60, L'd');
    ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr)) << GetLastError();
  }
  const struct {
    const wchar_t* name;
    const wchar_t* built;
  } dlls[] = {{L"menuext.dll", MENUEXT_RELATIVE_PATH},
              {L"overlayext.dll", OVERLAYEXT_RELATIVE_PATH}};
  for (const auto& d : dlls) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(d.name)));
    const std::wstring path = deep + L"\\" + d.name;
    ASSERT_TRUE(CopyFileW(serverdll::BuiltDll(d.built).c_str(), path.c_str(), FALSE));
    LoadedCopy copy(path);
    if (!copy.module()) {
      GTEST_SKIP() << "Wine cannot load a DLL from a path of " << path.size() - 4
                   << " characters (error " << copy.error() << ")";
    }
    std::vector<wchar_t> loaded(32768);
    ASSERT_GE(GetModuleFileNameW(copy.module(), loaded.data(), 32768), DWORD{MAX_PATH});
    EXPECT_EQ(copy.Install(TRUE, L""), E_FAIL);
    EXPECT_EQ(copy.Install(TRUE, L"S"), E_FAIL);
  }
  ExpectRegistered(kUserSet, dll_);
  ExpectNotRegistered(kMachineSet);
  for (const std::wstring& key : OverlayKeys()) {
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, key)) << testing::PrintToString(key);
  }
}

TEST_F(MenuExtTest, ExportsItsEntryPointsAndImportsOnlySystemDlls) {
  serverdll::ExpectExportsAndSystemImports(dll_);
}

// Both identifiers of each handler give a factory, whatever the registry
// root of the process; the factory is a factory and nothing else.
TEST_F(MenuExtTest, ClassObjectsForBothIdentifiersOfEachHandler) {
  LoadedCopy copy(dll_);
  ASSERT_NE(copy.module(), nullptr);
  for (const char* root : {"per-user root", "machine root"}) {
    SCOPED_TRACE(root);
    // Removing the machine-wide registration (nothing is registered) makes
    // HKEY_LOCAL_MACHINE the root for the rest of the process.
    if (std::string(root) == "machine root") {
      ASSERT_EQ(copy.Install(FALSE, L"S"), S_OK);
    }
    for (unsigned index : {0u, 1u, 5u, 6u}) {
      SCOPED_TRACE(index);
      IClassFactory* factory = nullptr;
      ASSERT_EQ(copy.GetClassObject(ClassOf(index), IID_IClassFactory,
                                    reinterpret_cast<void**>(&factory)),
                S_OK);
      ASSERT_NE(factory, nullptr);
      void* object = &object;
      EXPECT_EQ(factory->QueryInterface(IID_IContextMenu, &object), E_NOINTERFACE);
      EXPECT_EQ(object, nullptr);
      EXPECT_EQ(
          factory->CreateInstance(reinterpret_cast<IUnknown*>(factory), IID_IUnknown, &object),
          CLASS_E_NOAGGREGATION);
      EXPECT_EQ(object, nullptr);
      EXPECT_EQ(factory->CreateInstance(nullptr, IID_IShellIconOverlayIdentifier, &object),
                E_NOINTERFACE);
      EXPECT_EQ(object, nullptr);
      EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, &object), S_OK);
      if (object) static_cast<IUnknown*>(object)->Release();
      EXPECT_EQ(factory->Release(), 0u);
    }
  }
  // The overlays' classes belong to the other DLL.
  for (unsigned index : {2u, 3u, 4u, 7u}) {
    void* object = &object;
    EXPECT_EQ(copy.GetClassObject(ClassOf(index), IID_IClassFactory, &object),
              CLASS_E_CLASSNOTAVAILABLE)
        << index;
    EXPECT_EQ(object, nullptr);
  }
  for (const IID* riid : {&IID_IContextMenu, &IID_IShellExtInit}) {
    void* object = &object;
    EXPECT_EQ(copy.GetClassObject(ClassOf(0), *riid, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
  }
}

// A copy registered for COM (both sets), an apartment of the test's own,
// sync folders on disk and the application's mutex (the menu is offered
// while it exists), as in Explorer beside a running application.
class RegisteredMenuExtTest : public MenuExtTest {
 protected:
  // Wine's COM finds classes under HKEY_LOCAL_MACHINE only (its
  // HKEY_CLASSES_ROOT does not show HKEY_CURRENT_USER\Software\Classes), so
  // the handlers are made under their machine-wide identifiers; both
  // identifiers give the same factory (ClassObjectsForBothIdentifiers...).
  static constexpr unsigned kMenuClass = 5;
  static constexpr unsigned kIconClass = 6;

  void SetUp() override {
    MenuExtTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    comReady_ = true;
    {
      LoadedCopy copy(dll_);
      ASSERT_EQ(copy.Install(TRUE, L""), S_OK);
      ASSERT_EQ(copy.Install(TRUE, L"S"), S_OK);
    }
    tree_ = scratch_ / L"tree";
    ASSERT_TRUE(BuildSyncTree(tree_));
    mutex_ = CreateMutexW(nullptr, FALSE, kUserMutex);
  }
  void TearDown() override {
    if (mutex_) CloseHandle(mutex_);
    if (comReady_) CoUninitialize();
    MenuExtTest::TearDown();
  }

  template <class T>
  static ComRef<T> Create(unsigned classIndex, REFIID riid) {
    ComRef<T> object;
    EXPECT_EQ(
        CoCreateInstance(ClassOf(classIndex), nullptr, CLSCTX_INPROC_SERVER, riid, object.Out()),
        S_OK);
    return object;
  }
  // A new context menu given the children of folder (below the tree).
  ComRef<IContextMenu> MenuFor(const std::wstring& folder, const std::vector<std::wstring>& names) {
    ComRef<IContextMenu> menu = Create<IContextMenu>(kMenuClass, IID_IContextMenu);
    if (!menu) return menu;
    ComRef<IShellExtInit> init;
    ComRef<IDataObject> selection = SelectionOf(tree_ + L"\\" + folder, names);
    EXPECT_TRUE(selection) << testing::PrintToString(folder);
    EXPECT_EQ(menu->QueryInterface(IID_IShellExtInit, init.Out()), S_OK);
    if (init && selection) {
      EXPECT_EQ(init->Initialize(nullptr, selection.get(), nullptr), S_OK);
    }
    return menu;
  }

  bool comReady_ = false;
  std::wstring tree_;
  HANDLE mutex_ = nullptr;
};

TEST_F(RegisteredMenuExtTest, ComCreatesBothHandlersWithTheirIdentities) {
  for (const IID* riid : {&IID_IContextMenu, &IID_IShellExtInit}) {
    ComRef<IUnknown> menu = Create<IUnknown>(kMenuClass, *riid);
    ASSERT_TRUE(menu);
    ComRef<IShellExtInit> init;
    ComRef<IContextMenu> context;
    ComRef<IUnknown> fromInit, fromContext;
    ASSERT_EQ(menu->QueryInterface(IID_IShellExtInit, init.Out()), S_OK);
    ASSERT_EQ(menu->QueryInterface(IID_IContextMenu, context.Out()), S_OK);
    ASSERT_EQ(init->QueryInterface(IID_IUnknown, fromInit.Out()), S_OK);
    ASSERT_EQ(context->QueryInterface(IID_IUnknown, fromContext.Out()), S_OK);
    // The identity is the IShellExtInit interface, from either one.
    EXPECT_EQ(fromInit.get(), fromContext.get());
    EXPECT_EQ(static_cast<void*>(fromInit.get()), static_cast<void*>(init.get()));
    EXPECT_NE(static_cast<void*>(context.get()), static_cast<void*>(init.get()));
    void* other = &other;
    EXPECT_EQ(menu->QueryInterface(IID_IExtractIconW, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
  }
  for (const IID* riid : {&IID_IExtractIconW, &IID_IPersistFile}) {
    ComRef<IUnknown> icon = Create<IUnknown>(kIconClass, *riid);
    ASSERT_TRUE(icon);
    ComRef<IExtractIconW> extract;
    ComRef<IPersistFile> persist;
    ComRef<IUnknown> fromExtract, fromPersist;
    ASSERT_EQ(icon->QueryInterface(IID_IExtractIconW, extract.Out()), S_OK);
    ASSERT_EQ(icon->QueryInterface(IID_IPersistFile, persist.Out()), S_OK);
    ASSERT_EQ(extract->QueryInterface(IID_IUnknown, fromExtract.Out()), S_OK);
    ASSERT_EQ(persist->QueryInterface(IID_IUnknown, fromPersist.Out()), S_OK);
    // The identity is the IExtractIconW interface, from either one.
    EXPECT_EQ(fromExtract.get(), fromPersist.get());
    EXPECT_EQ(static_cast<void*>(fromExtract.get()), static_cast<void*>(extract.get()));
    void* other = &other;
    EXPECT_EQ(icon->QueryInterface(IID_IContextMenu, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
  }
}

// The icon handler as Explorer uses it for a placeholder: the file given,
// its icons drawn by the DLL (the large one at 256 pixels), anything else
// left to the shell.
TEST_F(RegisteredMenuExtTest, TheIconHandlerDrawsPlaceholders) {
  for (const wchar_t* name : {L"idle.tvls", L"f.txt"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
    const bool placeholder = std::wstring(name) == L"idle.tvls";
    ComRef<IPersistFile> persist = Create<IPersistFile>(kIconClass, IID_IPersistFile);
    ASSERT_TRUE(persist);
    ComRef<IExtractIconW> extract;
    ASSERT_EQ(persist->QueryInterface(IID_IExtractIconW, extract.Out()), S_OK);
    ASSERT_EQ(persist->Load((tree_ + L"\\sync\\" + name).c_str(), STGM_READ), S_OK);
    wchar_t file[MAX_PATH] = {};
    int index = 0;
    UINT flags = 0;
    EXPECT_EQ(extract->GetIconLocation(0, file, MAX_PATH, &index, &flags), S_OK);
    EXPECT_EQ(flags, static_cast<UINT>(GIL_NOTFILENAME | GIL_DONTCACHE));
    HICON large = nullptr, small = nullptr;
    EXPECT_EQ(extract->Extract(file, index, &large, &small, MAKELONG(32, 16)),
              placeholder ? S_OK : E_NOTIMPL);
    EXPECT_EQ(large != nullptr, placeholder);
    EXPECT_EQ(small != nullptr, placeholder);
    if (large) {
      ICONINFO info = {};
      ASSERT_TRUE(GetIconInfo(large, &info));
      BITMAP bitmap = {};
      GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
      EXPECT_EQ(bitmap.bmWidth, 256);
      if (info.hbmColor) DeleteObject(info.hbmColor);
      if (info.hbmMask) DeleteObject(info.hbmMask);
      DestroyIcon(large);
    }
    if (small) DestroyIcon(small);
  }
}

// Explorer finds a per-user registration through HKEY_CLASSES_ROOT, which
// shows HKEY_CURRENT_USER\Software\Classes over the machine's classes.
TEST_F(RegisteredMenuExtTest, ComFindsThePerUserRegistration) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, (L"CLSID\\" + ClassText(0)).c_str(), 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    GTEST_SKIP() << "Wine's HKEY_CLASSES_ROOT does not show HKEY_CURRENT_USER\\Software\\Classes: "
                    "its COM finds no per-user registration";
  }
  RegCloseKey(key);
  for (unsigned index : {0u, 1u}) {
    ComRef<IUnknown> object;
    EXPECT_EQ(
        CoCreateInstance(ClassOf(index), nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.Out()),
        S_OK)
        << index;
  }
}

struct SelectionCase {
  const char* what;
  const wchar_t* folder;
  std::vector<std::wstring> names;
  bool shareOff;                             // "ShellMenuFileSharingEnable" 0
  std::vector<std::pair<UINT, bool>> items;  // offset, greyed
};

TEST_F(RegisteredMenuExtTest, TheMenuFollowsTheSelection) {
  const SelectionCase cases[] = {
      {"one file", L"sync", {L"f.txt"}, false, {{1, false}, {4, false}, {5, false}}},
      {"a folder", L"sync", {L"dir"}, false, {{1, false}, {2, false}, {4, false}, {5, false}}},
      {"idle placeholder", L"sync", {L"idle.tvls"}, false, {{1, false}, {2, false}, {5, false}}},
      {"receiving placeholder",
       L"sync",
       {L"recv.tvls"},
       false,
       {{1, false}, {3, false}, {5, true}}},
      {"file and receiving placeholder",
       L"sync",
       {L"f.txt", L"recv.tvls"},
       false,
       {{1, false}, {3, false}, {4, false}, {5, true}}},
      {"read-only folder type",
       L"readonly",
       {L"f.txt"},
       false,
       {{1, false}, {4, false}, {5, true}}},
      {"removal from all devices disabled",
       L"nodelete",
       {L"f.txt"},
       false,
       {{1, false}, {4, false}}},
      {"owner in other letter case", L"other", {L"f.txt"}, false, {{1, false}}},
      {"outside every sync folder", L"plain", {L"f.txt"}, false, {{1, false}}},
      {"sharing switched off", L"sync", {L"f.txt"}, true, {{4, false}, {5, false}}},
      {"sharing switched off, outside", L"plain", {L"f.txt"}, true, {}},
  };
  VoveSetting sharing(L"ShellMenuFileSharingEnable");
  for (const SelectionCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.shareOff) {
      ASSERT_TRUE(sharing.Set(0));
    } else {
      ASSERT_TRUE(sharing.RemoveValue());
    }
    ComRef<IContextMenu> handler = MenuFor(c.folder, c.names);
    ASSERT_TRUE(handler);
    HostMenu menu;
    // Offsets 0 to 5 are used whatever was inserted.
    EXPECT_EQ(menu.Query(handler.get()), MAKE_HRESULT(SEVERITY_SUCCESS, 0, 6));
    const std::vector<MenuEntry> inserted = menu.Inserted();
    ASSERT_EQ(inserted.size(), c.items.size());
    std::map<int, HBITMAP> bitmaps;
    for (size_t i = 0; i < inserted.size(); ++i) {
      const UINT offset = c.items[i].first;
      SCOPED_TRACE(offset);
      EXPECT_EQ(inserted[i].id, HostMenu::kFirst + offset);
      EXPECT_EQ(inserted[i].greyed, c.items[i].second);
      EXPECT_EQ(inserted[i].text, HelpText(handler.get(), offset));
      EXPECT_NE(inserted[i].bitmap, nullptr);
      // One bitmap per picture, shared by the items that show it.
      auto known = bitmaps.emplace(BitmapIndexOf(offset), inserted[i].bitmap);
      EXPECT_EQ(known.first->second, inserted[i].bitmap);
    }
    std::set<HBITMAP> distinct;
    for (const auto& b : bitmaps) distinct.insert(b.second);
    EXPECT_EQ(distinct.size(), bitmaps.size());
    if (!inserted.empty()) {
      MENUINFO info = {};
      info.cbSize = sizeof(info);
      info.fMask = MIM_STYLE;
      ASSERT_TRUE(GetMenuInfo(menu.get(), &info));
      EXPECT_TRUE(info.dwStyle & MNS_CHECKORBMP);
    }
  }
}

TEST_F(RegisteredMenuExtTest, BitmapsHaveTheMenuCheckMarkSize) {
  ComRef<IContextMenu> handler = MenuFor(L"sync", {L"f.txt"});
  ASSERT_TRUE(handler);
  HostMenu menu;
  ASSERT_EQ(menu.Query(handler.get()), MAKE_HRESULT(SEVERITY_SUCCESS, 0, 6));
  for (const MenuEntry& entry : menu.Inserted()) {
    SCOPED_TRACE(entry.id);
    const BitmapPixels pixels = PixelsOf(entry.bitmap);
    EXPECT_EQ(pixels.width, GetSystemMetrics(SM_CXMENUCHECK));
    EXPECT_EQ(pixels.height, GetSystemMetrics(SM_CYMENUCHECK));
    EXPECT_EQ(pixels.bitsPerPixel, 32);
    // Something is drawn.
    EXPECT_TRUE(std::any_of(pixels.argb.begin(), pixels.argb.end(),
                            [](uint32_t p) { return (p >> 24) != 0; }));
  }
}

// The items' texts and both help texts (GCS_HELPTEXTA in UTF-8) are the
// labels of the user's language; a DLL that lost its table, its archive or
// its set-up shows empty or English ones. CTest runs the label cases once
// more under French (MenuExtTest_fr_FR), whose labels only the DLL's own
// archive holds.
TEST_F(RegisteredMenuExtTest, ItemsAndHelpTextsCarryTheLabelsOfTheUserLanguage) {
  // A folder and a receiving placeholder: all five items.
  ComRef<IContextMenu> handler = MenuFor(L"sync", {L"dir", L"recv.tvls"});
  ASSERT_TRUE(handler);
  HostMenu menu;
  ASSERT_EQ(menu.Query(handler.get()), MAKE_HRESULT(SEVERITY_SUCCESS, 0, 6));
  const std::vector<MenuEntry> inserted = menu.Inserted();
  ASSERT_EQ(inserted.size(), 5u);
  for (const MenuEntry& entry : inserted) {
    EXPECT_FALSE(entry.text.empty()) << "item " << entry.id << " has no label";
  }
  const LanguageLabels* expected = nullptr;
  ExpectedLabels(&expected);
  if (!expected) return;
  for (UINT offset = 1; offset <= 5; ++offset) {
    SCOPED_TRACE(offset);
    const std::wstring label = expected->labels[offset];
    EXPECT_EQ(inserted[offset - 1].id, HostMenu::kFirst + offset);
    EXPECT_EQ(inserted[offset - 1].text, label);
    wchar_t wide[512] = {};
    ASSERT_EQ(handler->GetCommandString(offset, GCS_HELPTEXTW, nullptr,
                                        reinterpret_cast<char*>(wide), 512),
              S_OK);
    EXPECT_EQ(std::wstring(wide), label);
    char narrow[1024] = {};
    ASSERT_EQ(handler->GetCommandString(offset, GCS_HELPTEXTA, nullptr, narrow, 1024), S_OK);
    EXPECT_EQ(std::string(narrow), Utf8(label));
  }
}

TEST_F(RegisteredMenuExtTest, OnlyIdsUpToIdCmdLastAreInserted) {
  // A folder gets the offsets 1, 2, 4 and 5.
  const struct {
    UINT lastOffset;
    std::vector<UINT> offsets;
    UINT used;
  } cases[] = {
      {5, {1, 2, 4, 5}, 6},
      {4, {1, 2, 4}, 5},
      {2, {1, 2}, 3},
      {0, {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lastOffset);
    ComRef<IContextMenu> handler = MenuFor(L"sync", {L"dir"});
    ASSERT_TRUE(handler);
    HostMenu menu;
    EXPECT_EQ(menu.Query(handler.get(), HostMenu::kFirst + c.lastOffset),
              MAKE_HRESULT(SEVERITY_SUCCESS, 0, c.used));
    std::vector<UINT> offsets;
    for (const MenuEntry& entry : menu.Inserted()) offsets.push_back(entry.id - HostMenu::kFirst);
    EXPECT_EQ(offsets, c.offsets);
    // An item left out is not carried out by its offset either: that id is
    // another handler's.
    NewThreads threads;
    for (UINT offset : {1u, 2u, 4u, 5u}) {
      if (std::find(c.offsets.begin(), c.offsets.end(), offset) == c.offsets.end()) {
        EXPECT_EQ(Invoke(handler.get(), offset), E_INVALIDARG) << offset;
      }
    }
    EXPECT_TRUE(threads.NoneStarted()) << "a command was started";
  }
  // A host that gives the handler every id from 0 up.
  ComRef<IContextMenu> handler = MenuFor(L"sync", {L"dir"});
  ASSERT_TRUE(handler);
  HMENU menu = CreatePopupMenu();
  EXPECT_EQ(handler->QueryContextMenu(menu, 0, 0, UINT_MAX, CMF_NORMAL),
            MAKE_HRESULT(SEVERITY_SUCCESS, 0, 6));
  std::vector<UINT> ids;
  for (const MenuEntry& entry : ReadMenu(menu)) ids.push_back(entry.id);
  DestroyMenu(menu);
  EXPECT_EQ(ids, (std::vector<UINT>{1, 2, 4, 5}));
}

TEST_F(RegisteredMenuExtTest, HelpTextsAreTheLabels) {
  ComRef<IContextMenu> handler = MenuFor(L"sync", {L"dir", L"recv.tvls"});
  ASSERT_TRUE(handler);
  HostMenu menu;
  ASSERT_EQ(menu.Query(handler.get()), MAKE_HRESULT(SEVERITY_SUCCESS, 0, 6));
  const std::vector<MenuEntry> inserted = menu.Inserted();
  ASSERT_EQ(inserted.size(), 5u);
  for (const MenuEntry& entry : inserted) {
    const UINT offset = entry.id - HostMenu::kFirst;
    SCOPED_TRACE(offset);
    wchar_t wide[512] = {L'?'};
    ASSERT_EQ(handler->GetCommandString(offset, GCS_HELPTEXTW, nullptr,
                                        reinterpret_cast<char*>(wide), 512),
              S_OK);
    EXPECT_EQ(std::wstring(wide), entry.text);
    char narrow[1024] = {'?'};
    ASSERT_EQ(handler->GetCommandString(offset, GCS_HELPTEXTA, nullptr, narrow, 1024), S_OK);
    // The 8-bit help text is UTF-8.
    EXPECT_EQ(std::string(narrow), Utf8(entry.text));
    for (UINT type : {GCS_VERBW, GCS_VERBA, GCS_VALIDATEW}) {
      EXPECT_EQ(handler->GetCommandString(offset, type, nullptr, narrow, 1024), E_INVALIDARG)
          << type;
    }
  }
  for (UINT offset : {0u, 6u, HostMenu::kFirst + 1}) {
    char narrow[64] = {};
    EXPECT_EQ(handler->GetCommandString(offset, GCS_HELPTEXTW, nullptr, narrow, 32), E_INVALIDARG)
        << offset;
  }
}

// The commands arrive at the application's pipe as the bytes it reads.
TEST_F(RegisteredMenuExtTest, CommandsReachThePipe) {
  const struct {
    const char* what;
    UINT offset;
    int action;  // 0: share
  } cases[] = {
      {"share", 1, 0},
      {"remove from this device", 4, 5},
      {"remove from all devices", 5, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ComRef<IContextMenu> handler = MenuFor(L"sync", {L"f.txt", L"g.txt", L"dir"});
    ASSERT_TRUE(handler);
    HostMenu menu;
    ASSERT_EQ(menu.Query(handler.get()), MAKE_HRESULT(SEVERITY_SUCCESS, 0, 6));
    ComRef<IDataObject> selection = SelectionOf(tree_ + L"\\sync", {L"f.txt", L"g.txt", L"dir"});
    ASSERT_TRUE(selection);
    const std::vector<std::wstring> paths = DroppedPaths(selection.get());
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_TRUE(SamePath(paths[0], tree_ + L"\\sync\\f.txt")) << testing::PrintToString(paths[0]);

    CommandPipeServer server(kUserPipe, kUserMutex);
    const NewThreads& threads = WatchCommands();
    ASSERT_EQ(Invoke(handler.get(), c.offset), S_OK);
    // The object may go at once: the sender has all it needs.
    handler.Reset();
    ASSERT_TRUE(server.Finish());
    EXPECT_EQ(server.messages(), c.action == 0 ? std::vector<std::string>{ShareMessage(paths)}
                                               : PathMessages(c.action, paths));
    EXPECT_TRUE(threads.WaitForEnd(kSenderEndMs));
  }
}

// Only what the object's last menu offered enabled is carried out; nothing
// else is sent (no sender is even started).
TEST_F(RegisteredMenuExtTest, RefusesEveryOffsetItsLastMenuDidNotOfferEnabled) {
  CommandPipeServer server(kUserPipe, kUserMutex);
  // A read-only folder type: share, remove from this device, and remove
  // from all devices greyed.
  ComRef<IContextMenu> handler = MenuFor(L"readonly", {L"f.txt"});
  ASSERT_TRUE(handler);
  const NewThreads& threads = WatchCommands();
  EXPECT_EQ(Invoke(handler.get(), 1u), E_INVALIDARG) << "before QueryContextMenu";
  HostMenu menu;
  ASSERT_EQ(menu.Query(handler.get()), MAKE_HRESULT(SEVERITY_SUCCESS, 0, 6));
  ASSERT_EQ(menu.Inserted().size(), 3u);
  ASSERT_TRUE(menu.Inserted()[2].greyed);
  for (UINT offset : {5u, 2u, 3u, 0u, 6u, HostMenu::kFirst + 1}) {
    EXPECT_EQ(Invoke(handler.get(), offset), E_INVALIDARG) << offset;
  }
  EXPECT_EQ(Invoke(handler.get(), "share"), E_INVALIDARG);
  EXPECT_EQ(handler->InvokeCommand(nullptr), E_INVALIDARG);
  // A later menu that is not offered takes back what the one before
  // offered.
  HostMenu verbsOnly;
  EXPECT_EQ(verbsOnly.Query(handler.get(), 0x7FFF, CMF_VERBSONLY), E_NOTIMPL);
  EXPECT_EQ(Invoke(handler.get(), 1u), E_INVALIDARG);
  EXPECT_TRUE(threads.NoneStarted()) << "a command was started";

  // What is offered enabled goes through: the pipe's only client.
  HostMenu again;
  ASSERT_EQ(again.Query(handler.get()), MAKE_HRESULT(SEVERITY_SUCCESS, 0, 6));
  ASSERT_EQ(Invoke(handler.get(), 4u), S_OK);
  ASSERT_TRUE(server.Finish());
  EXPECT_EQ(server.messages(), PathMessages(5, {tree_ + L"\\readonly\\f.txt"}));
}

// "menu_remove.ico" beside the DLL replaces the picture of "Remove from this
// device" for the objects made after it appears.
TEST_F(RegisteredMenuExtTest, AnIconFileBesideTheDllReplacesItsBitmap) {
  auto bitmapsOf = [this](std::vector<BitmapPixels>* pixels) {
    ComRef<IContextMenu> handler = MenuFor(L"sync", {L"f.txt"});
    ASSERT_TRUE(handler);
    HostMenu menu;
    ASSERT_EQ(menu.Query(handler.get()), MAKE_HRESULT(SEVERITY_SUCCESS, 0, 6));
    // Share, remove from this device, remove from all devices.
    for (const MenuEntry& entry : menu.Inserted()) pixels->push_back(PixelsOf(entry.bitmap));
    ASSERT_EQ(pixels->size(), 3u);
  };
  std::vector<BitmapPixels> before, after;
  bitmapsOf(&before);
  const uint32_t blue = 0xFF0000FF;
  ASSERT_TRUE(ScratchFolder::WriteBytes(scratch_ / L"menu_remove.ico", SolidIcon(blue)));
  bitmapsOf(&after);
  if (HasFatalFailure()) return;
  EXPECT_NE(before[1].argb, after[1].argb);
  EXPECT_NE(before[1].Centre(), blue);
  EXPECT_EQ(after[1].Centre(), blue);
  // The other pictures stay the DLL's own.
  EXPECT_EQ(before[0].argb, after[0].argb);
  EXPECT_EQ(before[2].argb, after[2].argb);
}

// Explorer's own menu of a file holds the items of the handlers registered
// for "*". Wine's shell (8.0) builds its item menu from its own verbs and
// loads no handler, which the test then records.
TEST_F(RegisteredMenuExtTest, TheShellsMenuOfAFileShowsTheItems) {
  ASSERT_EQ(GetModuleHandleW(dll_.c_str()), nullptr);
  ComRef<IShellFolder> desktop;
  ASSERT_EQ(SHGetDesktopFolder(reinterpret_cast<IShellFolder**>(desktop.Out())), S_OK);
  std::wstring folder = tree_ + L"\\sync";
  PIDLIST_RELATIVE folderId = nullptr;
  ASSERT_EQ(desktop->ParseDisplayName(nullptr, nullptr, &folder[0], nullptr, &folderId, nullptr),
            S_OK);
  ComRef<IShellFolder> parent;
  ASSERT_EQ(desktop->BindToObject(folderId, nullptr, IID_IShellFolder, parent.Out()), S_OK);
  CoTaskMemFree(folderId);
  std::wstring name = L"f.txt";
  PIDLIST_RELATIVE child = nullptr;
  ASSERT_EQ(parent->ParseDisplayName(nullptr, nullptr, &name[0], nullptr, &child, nullptr), S_OK);
  ComRef<IContextMenu> shellMenu;
  PCUITEMID_CHILD children[] = {static_cast<PCUITEMID_CHILD>(child)};
  const HRESULT got =
      parent->GetUIObjectOf(nullptr, 1, children, IID_IContextMenu, nullptr, shellMenu.Out());
  CoTaskMemFree(child);
  ASSERT_EQ(got, S_OK);
  HMENU menu = CreatePopupMenu();
  const HRESULT queried = shellMenu->QueryContextMenu(menu, 0, 1, 0x7FFF, CMF_NORMAL);
  const std::vector<MenuEntry> entries = ReadMenu(menu);
  DestroyMenu(menu);
  shellMenu.Reset();
  ASSERT_TRUE(SUCCEEDED(queried));
  if (GetModuleHandleW(dll_.c_str()) == nullptr) {
    std::string verbs;
    for (const MenuEntry& entry : entries) verbs += " \"" + Utf8(entry.text) + "\"";
    GTEST_SKIP() << "the shell does not load context-menu handlers: its item menu of a file "
                    "holds only its own verbs ("
                 << entries.size() << " items:" << verbs << ") and the registered DLL was not "
                 << "loaded";
  }
  // The shell loaded the handler: its items are in the shell's menu, the
  // share item's label among them.
  ComRef<IContextMenu> ours = MenuFor(L"sync", {L"f.txt"});
  ASSERT_TRUE(ours);
  const std::wstring share = HelpText(ours.get(), 1);
  ASSERT_FALSE(share.empty()) << "the share item has no label";
  EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                          [&](const MenuEntry& e) { return e.text == share; }));
}

// Cases that need the DLL's process-wide state as a process starts with it
// (the install scope, settled once; the first-use set-up): each loads the
// copy anew and makes its handlers through the copy's own class objects.
class FreshCopyTest : public MenuExtTest {
 protected:
  void SetUp() override {
    MenuExtTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    comReady_ = true;
    tree_ = scratch_ / L"tree";
    ASSERT_TRUE(BuildSyncTree(tree_));
  }
  void TearDown() override {
    if (comReady_) CoUninitialize();
    MenuExtTest::TearDown();
  }

  // QueryContextMenu of a handler of a fresh copy for a file outside sync
  // folders (the share item alone when the menu is offered).
  HRESULT QueryFresh() {
    LoadedCopy copy(dll_);
    EXPECT_NE(copy.module(), nullptr);
    ComRef<IContextMenu> handler(copy.Create<IContextMenu>(0, IID_IContextMenu));
    EXPECT_TRUE(handler);
    if (!handler) return E_UNEXPECTED;
    ComRef<IShellExtInit> init;
    ComRef<IDataObject> selection = SelectionOf(tree_ + L"\\plain", {L"f.txt"});
    handler->QueryInterface(IID_IShellExtInit, init.Out());
    init->Initialize(nullptr, selection.get(), nullptr);
    HostMenu menu;
    const HRESULT result = menu.Query(handler.get());
    EXPECT_EQ(menu.Inserted().size(), result == E_NOTIMPL ? 0u : 1u);
    return result;
  }

  bool comReady_ = false;
  std::wstring tree_;
  UninstallKey uninstall_;
};

TEST_F(FreshCopyTest, TheMenuIsOfferedWithAPipeOrForAPerUserInstallation) {
  const std::wstring elsewhere = scratch_ / L"elsewhere";
  ASSERT_TRUE(ScratchFolder::MakeFolders(elsewhere));
  const HRESULT offered = MAKE_HRESULT(SEVERITY_SUCCESS, 0, 6);
  const struct {
    const char* what;
    const wchar_t* userLocation;     // null: none
    const wchar_t* machineLocation;  // null: none
    const wchar_t* mutex;            // null: the application is not running
    HRESULT result;
  } cases[] = {
      {"no installation, no application", nullptr, nullptr, nullptr, E_NOTIMPL},
      {"no installation, the application running", nullptr, nullptr, kUserMutex, offered},
      {"per-user installation", L"elsewhere", nullptr, nullptr, offered},
      {"per-machine installation, no service", nullptr, L"elsewhere", nullptr, E_NOTIMPL},
      {"per-machine installation, the service running", nullptr, L"elsewhere", kServiceMutex,
       offered},
      // With both, the installation that holds this very file decides.
      {"both, the DLL in the per-user one", L"", L"elsewhere", nullptr, offered},
      {"both, the DLL in the per-machine one", L"elsewhere", L"", nullptr, E_NOTIMPL},
      {"both, the DLL in neither", L"elsewhere", L"elsewhere", nullptr, E_NOTIMPL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UninstallKey::RemoveAll();
    // An empty name: the DLL's own folder.
    auto location = [this](const wchar_t* name) {
      return *name ? scratch_ / name : scratch_.path();
    };
    if (c.userLocation) {
      ASSERT_TRUE(UninstallKey::Set(HKEY_CURRENT_USER, KEY_WOW64_64KEY, location(c.userLocation)));
    }
    if (c.machineLocation) {
      ASSERT_TRUE(
          UninstallKey::Set(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, location(c.machineLocation)));
    }
    HANDLE mutex = c.mutex ? CreateMutexW(nullptr, FALSE, c.mutex) : nullptr;
    EXPECT_EQ(QueryFresh(), c.result);
    if (mutex) CloseHandle(mutex);
  }
}

// A per-user installation whose application is not running: the command
// starts it (a stand-in here) and is delivered once its pipe exists.
TEST_F(FreshCopyTest, ACommandStartsThePerUserApplication) {
  const std::wstring install = scratch_ / L"Install Folder";
  ASSERT_TRUE(ScratchFolder::MakeFolders(install));
  const std::wstring standIn = serverdll::BuiltDll(L"VoveStandIn.exe");
  const std::wstring exe = install + L"\\Talvero Vove.exe";
  ASSERT_TRUE(CopyFileW(standIn.c_str(), exe.c_str(), FALSE)) << testing::PrintToString(standIn);
  ASSERT_TRUE(UninstallKey::Set(HKEY_CURRENT_USER, KEY_WOW64_64KEY, install));
  ASSERT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, kUserMutex), nullptr) << "the application runs";

  const LoadedCopy& copy = Load();
  ComRef<IContextMenu> handler(copy.Create<IContextMenu>(0, IID_IContextMenu));
  ASSERT_TRUE(handler);
  ComRef<IShellExtInit> init;
  ComRef<IDataObject> selection = SelectionOf(tree_ + L"\\sync", {L"f.txt"});
  ASSERT_TRUE(selection);
  ASSERT_EQ(handler->QueryInterface(IID_IShellExtInit, init.Out()), S_OK);
  ASSERT_EQ(init->Initialize(nullptr, selection.get(), nullptr), S_OK);
  HostMenu menu;
  ASSERT_EQ(menu.Query(handler.get()), MAKE_HRESULT(SEVERITY_SUCCESS, 0, 6));
  const NewThreads& threads = WatchCommands();
  ASSERT_EQ(Invoke(handler.get(), 4u), S_OK);
  handler.Reset();

  // The worker ends once it has delivered, the stand-in once it has
  // written what it received.
  EXPECT_TRUE(threads.WaitForEnd(kSenderEndMs));
  EXPECT_TRUE(standin::WaitForEnd(exe)) << "the stand-in still runs";
  std::string record;
  EXPECT_TRUE(ScratchFolder::ReadBytes(install + L"\\received.bin", &record));
  const std::string message = PathMessages(5, DroppedPaths(selection.get()))[0];
  EXPECT_EQ(record, std::to_string(message.size()) + ":" + message);
  // Its program file can go with the folder once it has ended.
  for (int i = 0; i < 200 && !DeleteFileW(exe.c_str()); ++i) Sleep(50);
}

// The first handler objects of a process made on two threads at once: both
// menus are complete and alike, and both show the whole labels of the
// user's language (an object that read them while the other thread's
// set-up still ran would show empty ones).
TEST_F(FreshCopyTest, TwoThreadsMakeTheFirstObjectsTogether) {
  const HANDLE mutex = CreateMutexW(nullptr, FALSE, kUserMutex);
  LoadedCopy copy(dll_);
  ASSERT_NE(copy.module(), nullptr);
  struct Seen {
    HRESULT created = E_FAIL;
    HRESULT queried = E_FAIL;
    std::vector<UINT> ids;
    std::vector<std::wstring> texts;
    std::vector<std::wstring> helpTexts;
  } seen[2];
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> ready(0);
  auto run = [&](Seen* out) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
      ComRef<IDataObject> selection = SelectionOf(tree_ + L"\\sync", {L"dir"});
      ++ready;
      WaitForSingleObject(go, INFINITE);
      // DllGetClassObject and the construction race, as two Explorer
      // windows opening their first menus would.
      IClassFactory* factory = nullptr;
      out->created =
          copy.GetClassObject(ClassOf(0), IID_IClassFactory, reinterpret_cast<void**>(&factory));
      ComRef<IContextMenu> handler;
      if (factory) {
        out->created = factory->CreateInstance(nullptr, IID_IContextMenu, handler.Out());
        factory->Release();
      }
      if (handler && selection) {
        ComRef<IShellExtInit> init;
        handler->QueryInterface(IID_IShellExtInit, init.Out());
        init->Initialize(nullptr, selection.get(), nullptr);
        HostMenu menu;
        out->queried = menu.Query(handler.get());
        for (const MenuEntry& entry : menu.Inserted()) {
          out->ids.push_back(entry.id);
          out->texts.push_back(entry.text);
          out->helpTexts.push_back(HelpText(handler.get(), entry.id - HostMenu::kFirst));
        }
      }
    }
    CoUninitialize();
  };
  std::thread first(run, &seen[0]);
  std::thread second(run, &seen[1]);
  while (ready < 2) Sleep(1);
  SetEvent(go);
  first.join();
  second.join();
  CloseHandle(go);
  CloseHandle(mutex);
  for (const Seen& s : seen) {
    EXPECT_EQ(s.created, S_OK);
    EXPECT_EQ(s.queried, MAKE_HRESULT(SEVERITY_SUCCESS, 0, 6));
    EXPECT_EQ(s.ids, (std::vector<UINT>{101, 102, 104, 105}));
    EXPECT_EQ(s.texts, s.helpTexts);
  }
  EXPECT_EQ(seen[0].texts, seen[1].texts);
  for (const Seen& s : seen) {
    for (const std::wstring& text : s.texts) EXPECT_FALSE(text.empty()) << "an item has no label";
  }
  const LanguageLabels* expected = nullptr;
  ExpectedLabels(&expected);
  if (!expected) return;
  for (const Seen& s : seen) {
    ASSERT_EQ(s.texts.size(), 4u);
    EXPECT_EQ(s.texts[0], expected->labels[1]);
    EXPECT_EQ(s.texts[1], expected->labels[2]);
    EXPECT_EQ(s.texts[2], expected->labels[4]);
    EXPECT_EQ(s.texts[3], expected->labels[5]);
  }
}

}  // namespace
