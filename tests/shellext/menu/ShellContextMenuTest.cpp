// The context-menu object on its own (menuext's DLL is driven through COM in
// MenuExtTest): selections handed over as CF_HDROP data objects, the menu
// read back from a real HMENU, commands received by a real pipe server.
#include "shellext/menu/ShellContextMenu.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "shellext/common/Logger.h"
#include "shellext/menu/InstallScope.h"
#include "shellext/menu/MenuBitmaps.h"
#include "shellext/menu/MenuItem.h"
#include "tests/support/BitmapPixels.h"
#include "tests/support/CommandPipeServer.h"
#include "tests/support/DropDataObject.h"
#include "tests/support/LogFixture.h"
#include "tests/support/MediumDataObject.h"
#include "tests/support/MenuReader.h"
#include "tests/support/OverlayTree.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/VoveSetting.h"

namespace {

// Stands for the idCmdFirst the shell would pass. A menu id is kFirst plus the item's offset:
// share has offset 1 and reads back as 101, the removals have 4 and 5. Invoke and GetCommandString
// take the bare offset, not the id.
constexpr UINT kFirst = 100;

// The labels the help-text cases read: set once, after the first object's
// set-up and before the first GetCommandString keeps its copy.
class LabelsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Made and let go as a caller does: its count goes to one and back.
    ShellContextMenu* first = new ShellContextMenu();
    first->AddRef();
    first->Release();
    // Both forms must spell the same label, since the help-text test expects the wide one for
    // GCS_HELPTEXTW and the UTF-8 one for GCS_HELPTEXTA. The last character is one wchar_t but two
    // bytes, which makes the narrow label 27 bytes long; the cut cases count on that.
    ShareItem.text = L"Partager avec Talvero Vov\u00e9";
    ShareItem.utf8Text = "Partager avec Talvero Vov\xC3\xA9";
    RemoveFromThisDeviceItem.text = L"Remove from this device";
    RemoveFromThisDeviceItem.utf8Text = "Remove from this device";
  }
};
// The variable exists so that the registration runs as a static initializer, before the tests
// start. GoogleTest owns the environment from here on, so it must not be deleted.
const auto* const labelsEnvironment = ::testing::AddGlobalTestEnvironment(new LabelsEnvironment);

// The ids as text, a greyed one followed by 'g' ("101 104 105g").
std::string Ids(const std::vector<MenuEntry>& items) {
  std::string ids;
  for (const MenuEntry& item : items) {
    // The space goes in front of the second and later ids, so an empty menu gives an empty string,
    // which some tests expect.
    if (!ids.empty()) ids += ' ';
    ids += std::to_string(item.id);
    if (item.greyed) ids += 'g';
  }
  return ids;
}

// Gives a test a fresh folder tree, popup menu and object. The usual order is Select, Query, then
// Invoke. A test that queries again must empty the menu in between, or the old items are read back
// with the new ones.
class ShellContextMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A global that outlives the test, so it is reset here and again in TearDown; a scope left
    // behind would decide whether the next test is offered a menu.
    InstallScope = kScopeUndetermined;
    const std::wstring user = overlaytree::UserName();
    // The ID file is enough for "ro" to count as a sync folder, as the "norecord" case of the log
    // tests shows. The FolderType record adds that it is selective and belongs to this user, which
    // is what brings the removal items.
    ASSERT_TRUE(ScratchFolder::WriteBytes(At(L"ro\\.sync\\ID"), "id"));
    ASSERT_TRUE(ScratchFolder::WriteBytes(At(L"ro\\.sync\\FolderType"),
                                          overlaytree::Record(1, true, user)));
    ASSERT_TRUE(ScratchFolder::WriteBytes(At(L"ro\\a.txt"), "a"));
    ASSERT_TRUE(ScratchFolder::WriteBytes(At(L"ro\\b.txt"), "b"));
    // Lies beside "ro", outside every sync folder, as the counterexample for the removal items.
    ASSERT_TRUE(ScratchFolder::WriteBytes(At(L"plain.txt"), "p"));
    menu_ = CreatePopupMenu();
    object_ = new ShellContextMenu();
    // The fixture's own reference, given back in TearDown. The object is counted, never deleted
    // directly.
    object_->AddRef();
  }
  void TearDown() override {
    object_->Release();
    DestroyMenu(menu_);
    InstallScope = kScopeUndetermined;
  }

  std::wstring At(const std::wstring& relative) const { return scratch_ / relative; }
  // Replaces the object's selection. The test's reference is dropped straight after Initialize, so
  // a later Query or Invoke can work only with what the object kept. Initialize's result is not
  // looked at, because an unusable selection shows in Query.
  void Select(std::vector<std::wstring> paths) {
    DropDataObject* selection = new DropDataObject(std::move(paths));
    object_->Initialize(nullptr, selection, nullptr);
    selection->Release();
  }
  void ClearMenu() {
    while (GetMenuItemCount(menu_) > 0) DeleteMenu(menu_, 0, MF_BYPOSITION);
  }
  // Inserts at position 0. On success the HRESULT's code is the number of command offsets taken,
  // the highest offset plus one, not the number of items: the items 1, 4 and 5 give 6.
  HRESULT Query(UINT last = kFirst + 100, UINT flags = CMF_NORMAL) {
    return object_->QueryContextMenu(menu_, 0, kFirst, last, flags);
  }
  // lpVerb holds either a small offset or a pointer to a verb's name, so an integer parameter
  // serves both kinds of test.
  HRESULT Invoke(UINT_PTR verb) {
    CMINVOKECOMMANDINFO info = {};
    info.cbSize = sizeof(info);
    info.lpVerb = reinterpret_cast<LPCSTR>(verb);
    return object_->InvokeCommand(&info);
  }

  ScratchFolder scratch_;
  HMENU menu_ = nullptr;
  ShellContextMenu* object_ = nullptr;
};

// COM requires one IUnknown pointer per object, whichever interface is asked. The class reaches
// IUnknown through both IShellExtInit and IContextMenu, at different addresses, so QueryInterface
// must settle on one of them; asking again through IContextMenu checks that it does.
TEST_F(ShellContextMenuTest, IdentityIsTheShellExtInitInterface) {
  IUnknown* fromUnknown = nullptr;
  IUnknown* fromInit = nullptr;
  IContextMenu* contextMenu = nullptr;
  ASSERT_EQ(object_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromUnknown)), S_OK);
  ASSERT_EQ(object_->QueryInterface(IID_IShellExtInit, reinterpret_cast<void**>(&fromInit)), S_OK);
  ASSERT_EQ(object_->QueryInterface(IID_IContextMenu, reinterpret_cast<void**>(&contextMenu)),
            S_OK);
  EXPECT_EQ(fromUnknown, fromInit);
  EXPECT_EQ(fromUnknown, static_cast<IShellExtInit*>(object_));
  EXPECT_EQ(contextMenu, static_cast<IContextMenu*>(object_));
  IUnknown* again = nullptr;
  ASSERT_EQ(contextMenu->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&again)), S_OK);
  EXPECT_EQ(again, fromUnknown);
  // Starts non-null so that the refused QueryInterface can be seen to clear it.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(object_->QueryInterface(IID_IContextMenu2, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  // The four successful queries took a reference each; without these releases the one in TearDown
  // would not be the last.
  for (IUnknown* held : {fromUnknown, fromInit, static_cast<IUnknown*>(contextMenu), again}) {
    held->Release();
  }
}

// Before anything is inserted: the verbs-only call, no selection, and no pipe
// while the installation is not per-user.
TEST_F(ShellContextMenuTest, EarlyExitsInsertNothing) {
  EXPECT_EQ(Query(), E_NOTIMPL) << "no data object";
  Select({At(L"ro\\a.txt")});
  EXPECT_EQ(Query(kFirst + 100, CMF_VERBSONLY), E_NOTIMPL);
  // The mutex counts only while the scope is undetermined. A per-user scope offers the menu
  // without it, and a per-machine scope refuses even with it.
  const struct {
    int32_t scope;
    bool localMutex;
    bool offered;
  } cases[] = {
      {kScopeUndetermined, false, false}, {kScopeUndetermined, true, true},
      {kScopePerUser, false, true},       {kScopePerMachine, true, false},
      {kScopePerMachine, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "scope " << c.scope << " local mutex " << c.localMutex);
    // A named mutex exists as long as a handle to it is open, so it is held across the query and
    // closed at the end of the row; otherwise the next row would start with it present.
    HANDLE mutex = c.localMutex ? CreateMutexW(nullptr, FALSE, kUserMutex) : nullptr;
    InstallScope = c.scope;
    EXPECT_EQ(Query(), c.offered ? MAKE_HRESULT(SEVERITY_SUCCESS, 0, 6) : E_NOTIMPL);
    EXPECT_EQ(GetMenuItemCount(menu_) != 0, c.offered);
    while (GetMenuItemCount(menu_) > 0) DeleteMenu(menu_, 0, MF_BYPOSITION);
    if (mutex) CloseHandle(mutex);
  }
}

TEST_F(ShellContextMenuTest, ItemsAreInsertedWithIdsStatesAndBitmaps) {
  // With the per-user scope the menu is offered without the mutex, so this test needs no pipe
  // server.
  InstallScope = kScopePerUser;
  Select({At(L"ro\\a.txt"), At(L"ro\\b.txt")});
  // CMF_DEFAULTONLY is not special.
  ASSERT_EQ(Query(kFirst + 100, CMF_DEFAULTONLY), MAKE_HRESULT(SEVERITY_SUCCESS, 0, 6));
  const std::vector<MenuEntry> items = ReadMenu(menu_);
  EXPECT_EQ(Ids(items), "101 104 105g");  // read-only: remove from all is greyed
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].text, ShareItem.text);
  EXPECT_EQ(items[1].text, RemoveFromThisDeviceItem.text);
  // This program carries menuext's icon groups: share shows the first
  // bitmap, the removals the second and the third.
  const std::vector<UniqueBitmap> bitmaps = LoadMenuBitmaps();
  ASSERT_EQ(bitmaps.size(), size_t(kMenuBitmapCount));
  const size_t expected[] = {0, 1, 2};
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(items[i].id);
    ASSERT_NE(bitmaps[expected[i]].get(), nullptr);
    ASSERT_NE(items[i].bitmap, nullptr);
    // Pixels are compared, not handles, because this set was loaded by the test apart from the
    // bitmaps the menu shows.
    EXPECT_EQ(PixelsOf(items[i].bitmap).argb, PixelsOf(bitmaps[expected[i]].get()).argb);
    // The pictures differ, so a wrong one would show.
    EXPECT_NE(PixelsOf(bitmaps[expected[i]].get()).argb,
              PixelsOf(bitmaps[expected[(i + 1) % 3]].get()).argb);
  }
}

TEST_F(ShellContextMenuTest, AnEmptySelectionGetsTheShareItemOnly) {
  InstallScope = kScopePerUser;
  // A list with no names is still a selection: the query succeeds, unlike the one without a data
  // object, which returns E_NOTIMPL. With no first path to classify, the removals stay out.
  Select({});
  EXPECT_EQ(Query(), MAKE_HRESULT(SEVERITY_SUCCESS, 0, 6));
  EXPECT_EQ(Ids(ReadMenu(menu_)), "101");
}

// Only a REG_DWORD of 0 hides the share item. Another number, a missing value or a value of
// another type leaves it in the menu.
TEST_F(ShellContextMenuTest, TheSharingSwitchFailsOpen) {
  InstallScope = kScopePerUser;
  VoveSetting sharing(L"ShellMenuFileSharingEnable");
  // Two wchar_t with the terminator, hence the 4 bytes given to SetRaw: the size of a DWORD, so
  // the REG_SZ row differs from a DWORD by its type alone.
  const wchar_t text[] = L"0";
  const ULONGLONG wide = 0;
  const struct {
    const char* value;
    // A plain function pointer, so the lambdas cannot capture; the text and the 64-bit zero are
    // passed to every row, whether it uses them or not.
    bool (*apply)(VoveSetting&, const void*, const void*);
    const char* ids;
  } cases[] = {
      {"REG_DWORD 0", [](VoveSetting& s, const void*, const void*) { return s.Set(0); },
       "104 105g"},
      {"REG_DWORD 2", [](VoveSetting& s, const void*, const void*) { return s.Set(2); },
       "101 104 105g"},
      {"missing", [](VoveSetting& s, const void*, const void*) { return s.RemoveValue(); },
       "101 104 105g"},
      {"REG_SZ \"0\"",
       [](VoveSetting& s, const void* t, const void*) { return s.SetRaw(REG_SZ, t, 4); },
       "101 104 105g"},
      {"REG_QWORD 0",
       [](VoveSetting& s, const void*, const void* q) { return s.SetRaw(REG_QWORD, q, 8); },
       "101 104 105g"},
  };
  // Selected once for the whole loop: the changed switch must take effect at the next query
  // without a new selection.
  Select({At(L"ro\\a.txt")});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    ASSERT_TRUE(c.apply(sharing, text, &wide));
    ASSERT_EQ(Query(), MAKE_HRESULT(SEVERITY_SUCCESS, 0, 6));
    EXPECT_EQ(Ids(ReadMenu(menu_)), c.ids);
    while (GetMenuItemCount(menu_) > 0) DeleteMenu(menu_, 0, MF_BYPOSITION);
  }
  // Off outside a sync folder: nothing at all, still 6 offsets.
  ASSERT_TRUE(sharing.Set(0));
  Select({At(L"plain.txt")});
  EXPECT_EQ(Query(), MAKE_HRESULT(SEVERITY_SUCCESS, 0, 6));
  EXPECT_EQ(GetMenuItemCount(menu_), 0);
}

// Ids past idCmdLast belong to other handlers.
TEST_F(ShellContextMenuTest, OnlyIdsWithinTheRangeAreInserted) {
  InstallScope = kScopePerUser;
  Select({At(L"ro\\a.txt")});
  // An item fits when kFirst plus its offset is at most last. With last 104, 101 and 104 fit but
  // 105 does not, and the code is 104 - 100 + 1 = 5. With last 100 one id is free, yet no item has
  // offset 0, so the menu stays empty. With last below first the code must be 0, not a wrapped
  // unsigned difference.
  const struct {
    UINT last;
    const char* ids;
    UINT offsets;
  } cases[] = {
      {kFirst + 5, "101 104 105g", 6},
      {kFirst + 4, "101 104", 5},
      {kFirst + 1, "101", 2},
      {kFirst, "", 1},
      {kFirst - 1, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.last);
    EXPECT_EQ(Query(c.last), MAKE_HRESULT(SEVERITY_SUCCESS, 0, c.offsets));
    EXPECT_EQ(Ids(ReadMenu(menu_)), c.ids);
    while (GetMenuItemCount(menu_) > 0) DeleteMenu(menu_, 0, MF_BYPOSITION);
  }
  // An offset that did not fit cannot be invoked.
  EXPECT_EQ(Invoke(4), E_INVALIDARG);
}

// Only an item the last menu offered enabled runs; nothing reaches the pipe
// otherwise.
TEST_F(ShellContextMenuTest, OnlyEnabledInsertedItemsCanBeInvoked) {
  // The scope stays undetermined in this test, so the menu is offered thanks to the mutex named
  // here. The server must therefore exist before the query.
  CommandPipeServer server(kUserPipe, kUserMutex);
  Select({At(L"ro\\a.txt")});
  EXPECT_EQ(Invoke(4), E_INVALIDARG) << "before QueryContextMenu";
  ASSERT_EQ(Query(), MAKE_HRESULT(SEVERITY_SUCCESS, 0, 6));
  EXPECT_EQ(Invoke(5), E_INVALIDARG) << "greyed";
  EXPECT_EQ(Invoke(2), E_INVALIDARG) << "not inserted";
  EXPECT_EQ(Invoke(0), E_INVALIDARG);
  EXPECT_EQ(Invoke(6), E_INVALIDARG);
  // The pointer's value is far above any offset, so it must be taken as a name and not cut down to
  // a number.
  EXPECT_EQ(Invoke(reinterpret_cast<UINT_PTR>("delete")), E_INVALIDARG) << "a verb as text";
  EXPECT_EQ(object_->InvokeCommand(nullptr), E_INVALIDARG);
  // The one accepted call comes last. The server must then hold exactly one message, which also
  // shows that the refused calls sent nothing.
  EXPECT_EQ(Invoke(4), S_OK);
  ASSERT_TRUE(server.Finish());
  const std::string path = overlaytree::ToUtf8(At(L"ro\\a.txt"));
  // A bencoded dictionary: "6:action" is a key of six bytes, "i5e" the number 5, and the closing
  // "e" ends the dictionary. The path's length prefix counts UTF-8 bytes, not characters. Offset 4
  // sends action 5 with a single path.
  EXPECT_EQ(server.messages(),
            std::vector<std::string>{"d6:actioni5e4:lasti1e4:path" + std::to_string(path.size()) +
                                     ":" + path + "e"});
}

// A selected path past MAX_PATH is classified and sent whole.
TEST_F(ShellContextMenuTest, LongPathsAreReadWhole) {
  // The folder is made below "ro", so its file must be found to belong to that sync folder. A path
  // cut at MAX_PATH, 260 characters, would show in the message compared below.
  const std::wstring folder = ScratchFolder::MakeLongFolder(At(L"ro"), 300);
  ASSERT_FALSE(folder.empty());
  const std::wstring file = folder + L"\\far.txt";
  ASSERT_TRUE(ScratchFolder::WriteContent(file, ""));
  CommandPipeServer server(kUserPipe, kUserMutex);
  Select({file});
  ASSERT_EQ(Query(), MAKE_HRESULT(SEVERITY_SUCCESS, 0, 6));
  EXPECT_EQ(Ids(ReadMenu(menu_)), "101 104 105g");
  EXPECT_EQ(Invoke(1), S_OK);
  ASSERT_TRUE(server.Finish());
  const std::string utf8 = overlaytree::ToUtf8(file);
  // Offset 1 sends action 7, with the paths as a list: "l" opens it and the "e" before "4:last"
  // closes it. Of the two at the very end, the first closes the number and the second the
  // dictionary.
  EXPECT_EQ(server.messages(),
            std::vector<std::string>{"d6:actioni7e5:filesl" + std::to_string(utf8.size()) + ":" +
                                     utf8 + "e4:lasti1ee"});
}

TEST_F(ShellContextMenuTest, HelpTextsAreTheLabels) {
  // GetCommandString takes a CHAR pointer for both widths, hence the cast; the size counts
  // characters of the requested width, 64 here and not 128. No selection or query is needed for
  // the help texts.
  wchar_t wide[64] = {};
  ASSERT_EQ(object_->GetCommandString(1, GCS_HELPTEXTW, nullptr, reinterpret_cast<CHAR*>(wide), 64),
            S_OK);
  EXPECT_STREQ(wide, L"Partager avec Talvero Vov\u00e9");
  char narrow[64] = {};
  ASSERT_EQ(object_->GetCommandString(1, GCS_HELPTEXTA, nullptr, narrow, 64), S_OK);
  EXPECT_STREQ(narrow, "Partager avec Talvero Vov\xC3\xA9");
  // Cut to fit, never inside the two bytes of the last character.
  const struct {
    // The capacity includes the terminator. 28 holds all 27 bytes; 27 leaves room for 26, which
    // would split the last character, so both its bytes go and 25 remain; 26 holds just those 25.
    // At 1 only the terminator fits.
    UINT capacity;
    const char* text;
  } cuts[] = {{28, "Partager avec Talvero Vov\xC3\xA9"},
              {27, "Partager avec Talvero Vov"},
              {26, "Partager avec Talvero Vov"},
              {2, "P"},
              {1, ""}};
  for (const auto& c : cuts) {
    SCOPED_TRACE(c.capacity);
    char buffer[64];
    // Filled with a visible character so that a missing terminator shows as extra text in the
    // comparison.
    std::memset(buffer, 'X', sizeof(buffer));
    ASSERT_EQ(object_->GetCommandString(1, GCS_HELPTEXTA, nullptr, buffer, c.capacity), S_OK);
    EXPECT_STREQ(buffer, c.text);
  }
  ASSERT_EQ(object_->GetCommandString(4, GCS_HELPTEXTA, nullptr, narrow, 64), S_OK);
  EXPECT_STREQ(narrow, "Remove from this device");
  for (UINT type : {UINT(GCS_VERBA), UINT(GCS_VERBW), UINT(GCS_VALIDATEW)}) {
    EXPECT_EQ(object_->GetCommandString(1, type, nullptr, narrow, 64), E_INVALIDARG) << type;
  }
  // Offsets 0 and 6 lie just outside the items' offsets on either side.
  EXPECT_EQ(object_->GetCommandString(0, GCS_HELPTEXTW, nullptr, narrow, 64), E_INVALIDARG);
  EXPECT_EQ(object_->GetCommandString(6, GCS_HELPTEXTW, nullptr, narrow, 64), E_INVALIDARG);
}

// A global block of these bytes; freed by the test.
HGLOBAL GlobalBlock(const std::string& bytes) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  // A movable block is a handle, not an address, so it is locked for the copy. A movable block of
  // zero bytes has no memory to lock, so an empty string skips the copy.
  if (block && !bytes.empty()) {
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
  }
  return block;
}

// A DROPFILES header with this list offset, followed by UTF-16 text.
std::string DropBlock(DWORD offset, const std::wstring& names) {
  DROPFILES header = {};
  // pFiles counts bytes from the start of the block. It is written unchecked, so that a test can
  // make it point past the block or back into the header. No terminators are added either: the
  // caller supplies them.
  header.pFiles = offset;
  header.fWide = TRUE;
  return std::string(reinterpret_cast<const char*>(&header), sizeof(header)) +
         std::string(reinterpret_cast<const char*>(names.data()), names.size() * sizeof(wchar_t));
}

// Only a well-formed list in global memory is a selection. Any other medium
// (whose handle shares the union with hGlobal), a block that the list does
// not fit, or a failed GetData gets no menu; the medium is released once,
// and nothing of an earlier selection can be sent.
TEST_F(ShellContextMenuTest, OnlyAWellFormedGlobalListIsASelection) {
  InstallScope = kScopePerUser;
  CommandPipeServer server(kUserPipe, kUserMutex);
  // TRUE lets the stream free its own memory with its last reference. The test holds one reference
  // throughout, so the count of 0 at the end proves that the references handed out came back.
  IStream* stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  HBITMAP bitmap = CreateBitmap(1, 1, 1, 32, nullptr);
  const std::wstring path = At(L"ro\\a.txt");
  // The blocks stay the test's property and are collected here, to be freed once the last case is
  // done with them.
  std::vector<HGLOBAL> blocks;
  auto global = [&blocks](const std::string& bytes) {
    blocks.push_back(GlobalBlock(bytes));
    return blocks.back();
  };
  const DWORD header = sizeof(DROPFILES);
  // The first null ends the name, the second the list. The "list not ended" case passes the path
  // with neither.
  const std::wstring list = path + L'\0' + L'\0';
  // ReleaseStgMedium frees a file name and releases a stream even where
  // pUnkForRelease is set: each medium gets its own.
  auto fileName = [] {
    static const wchar_t name[] = L"C:\\windows\\win.ini";
    // ReleaseStgMedium frees a file name with CoTaskMemFree, so it must come from the matching
    // allocator and cannot be the static array itself.
    void* copy = CoTaskMemAlloc(sizeof(name));
    std::memcpy(copy, name, sizeof(name));
    return copy;
  };
  const struct {
    const char* medium;
    DWORD tymed;
    std::function<void*()> handle;
    HRESULT result;
  } cases[] = {
      {"file name", TYMED_FILE, fileName, S_OK},
      {"stream", TYMED_ISTREAM,
       [stream]() -> void* {
         stream->AddRef();
         return stream;
       },
       S_OK},
      {"bitmap", TYMED_GDI, [bitmap]() -> void* { return bitmap; }, S_OK},
      {"no handle", TYMED_HGLOBAL, [] { return nullptr; }, S_OK},
      {"smaller than its header", TYMED_HGLOBAL,
       [&] { return global(DropBlock(header, L"").substr(0, 8)); }, S_OK},
      {"list at the block's end", TYMED_HGLOBAL, [&] { return global(DropBlock(header, L"")); },
       S_OK},
      {"list past the block's end", TYMED_HGLOBAL, [&] { return global(DropBlock(0x10000, list)); },
       S_OK},
      {"huge offset", TYMED_HGLOBAL, [&] { return global(DropBlock(0x7FFFFFF0, list)); }, S_OK},
      // Read as a list, the header's point fields would be the names "Z" and
      // "Y", offered and sent.
      {"list inside its own header", TYMED_HGLOBAL,
       [&] {
         std::string bytes = DropBlock(4, list);
         // The list offset is 4, where the header's point begins. Read as UTF-16, bytes 4 to 11
         // are Z, null, Y, null, and the zero field that follows would end the list, so it would
         // look well formed; only the offset gives it away.
         bytes[4] = 'Z';
         bytes[8] = 'Y';
         return global(bytes);
       },
       S_OK},
      {"list not ended", TYMED_HGLOBAL, [&] { return global(DropBlock(header, path)); }, S_OK},
      {"GetData failed", TYMED_HGLOBAL, [] { return nullptr; }, DV_E_FORMATETC},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.medium);
    // A good selection is set and queried first in every row. Without it, the refused Invoke calls
    // below could not show that the bad selection displaced an earlier one.
    Select({path});
    ASSERT_EQ(Query(), MAKE_HRESULT(SEVERITY_SUCCESS, 0, 6));
    ClearMenu();
    auto* selection = new MediumDataObject([&c](STGMEDIUM* medium) {
      medium->tymed = c.tymed;
      medium->hGlobal = static_cast<HGLOBAL>(c.handle());
      return c.result;
    });
    object_->Initialize(nullptr, selection, nullptr);
    EXPECT_EQ(Query(), E_NOTIMPL);
    EXPECT_EQ(GetMenuItemCount(menu_), 0);
    // The test still holds its own reference to the data object, because the counter lives inside
    // it; it is released only after this check.
    EXPECT_EQ(selection->counter.references, 0u) << "released once";
    EXPECT_EQ(Invoke(1), E_INVALIDARG);
    EXPECT_EQ(Invoke(4), E_INVALIDARG);
    selection->Release();
  }
  EXPECT_FALSE(server.FinishWithoutWaiting()) << "nothing was sent";
  for (HGLOBAL block : blocks) GlobalFree(block);
  DeleteObject(bitmap);
  EXPECT_EQ(stream->Release(), 0u) << "each medium's stream reference was given up";
}

// An item that the menu did not take is neither offered nor logged.
TEST_F(ShellContextMenuTest, AnItemNotInsertedCannotBeInvoked) {
  InstallScope = kScopePerUser;
  CommandPipeServer server(kUserPipe, kUserMutex);
  Select({At(L"ro\\a.txt")});
  // Inserting into a destroyed menu fails, which stands for a menu that takes no item. The query
  // still succeeds and reports its 6 offsets, so only Invoke shows that nothing was offered.
  HMENU gone = CreatePopupMenu();
  ASSERT_TRUE(DestroyMenu(gone));
  EXPECT_EQ(object_->QueryContextMenu(gone, 0, kFirst, kFirst + 100, CMF_NORMAL),
            MAKE_HRESULT(SEVERITY_SUCCESS, 0, 6));
  EXPECT_EQ(Invoke(1), E_INVALIDARG);
  EXPECT_EQ(Invoke(4), E_INVALIDARG);
  EXPECT_FALSE(server.FinishWithoutWaiting()) << "nothing was sent";
}

// The handler's log lines, in the order of its steps.
class ContextMenuLogTest : public ShellContextMenuTest {
 protected:
  void SetUp() override {
    ShellContextMenuTest::SetUp();
    logPath_ = logfixture::LogFolder() + kLogName;
    // A log left from an earlier run would put foreign lines in front, and TakeMessages counts
    // from the first line. The switch must also be written before UpdateLoggingFromRegistry reads
    // it.
    DeleteFileW(logPath_.c_str());
    ASSERT_TRUE(logfixture::SetSwitch(1));
    CreateLoggerInstance(kLogName);
    ASSERT_TRUE(UpdateLoggingFromRegistry());
  }
  void TearDown() override {
    // The logger goes before its file is deleted, since Windows may refuse to delete a file that
    // is still open.
    DestroyLoggerInstance(false);
    logfixture::RemoveSwitch();
    DeleteFileW(logPath_.c_str());
    ShellContextMenuTest::TearDown();
  }
  // The messages logged since the last call, but for the log's own opening
  // and closing lines.
  std::vector<std::wstring> TakeMessages() {
    const logfixture::LogText text = logfixture::ParseLog(logfixture::ReadAll(logPath_));
    EXPECT_TRUE(text.ok) << text.problem;
    std::vector<std::wstring> messages;
    for (size_t i = seen_; i < text.lines.size(); ++i) {
      const std::wstring message = logfixture::MessageOf(text.lines[i]);
      if (message != L"=== start ===" && message != L"==== end ====") messages.push_back(message);
    }
    // Counts every line of the file, the skipped opening and closing ones too, because the index
    // refers to the whole log, which is read afresh on each call.
    seen_ = text.lines.size();
    return messages;
  }

  static constexpr wchar_t kLogName[] = L"\\ShellExtCMT.log";
  std::wstring logPath_;
  size_t seen_ = 0;
};

TEST_F(ContextMenuLogTest, LinesFollowTheFirstPathsSyncState) {
  InstallScope = kScopePerUser;
  const std::wstring user = overlaytree::UserName();
  ASSERT_TRUE(ScratchFolder::WriteBytes(At(L"norecord\\.sync\\ID"), "id"));
  ASSERT_TRUE(ScratchFolder::WriteBytes(At(L"norecord\\n.txt"), "n"));
  ASSERT_TRUE(ScratchFolder::WriteBytes(At(L"full\\.sync\\ID"), "id"));
  ASSERT_TRUE(ScratchFolder::WriteBytes(At(L"full\\.sync\\FolderType"),
                                        overlaytree::Record(1, false, L"")));
  ASSERT_TRUE(ScratchFolder::WriteBytes(At(L"full\\f.txt"), "f"));
  ASSERT_TRUE(ScratchFolder::WriteBytes(At(L"fullother\\.sync\\ID"), "id"));
  ASSERT_TRUE(ScratchFolder::WriteBytes(At(L"fullother\\.sync\\FolderType"),
                                        overlaytree::Record(1, false, user + L"x")));
  ASSERT_TRUE(ScratchFolder::WriteBytes(At(L"fullother\\f.txt"), "f"));
  ASSERT_TRUE(ScratchFolder::WriteBytes(At(L"theirs\\.sync\\ID"), "id"));
  ASSERT_TRUE(ScratchFolder::WriteBytes(At(L"theirs\\.sync\\FolderType"),
                                        overlaytree::Record(2, true, user + L"x")));
  ASSERT_TRUE(ScratchFolder::WriteBytes(At(L"theirs\\t.txt"), "t"));
  const std::wstring share = L"Added menu item - share with sync";
  // The line logged when the removals are not offered. Where no record can be read, the mode is 0
  // and the owner counts as this user, as the rows with (0, 0, 1) and (1, 0, 1) show. Only the row
  // with a selective folder of this user's gets the removal lines instead.
  auto selective = [](int in, int mode, int owner) {
    return L"Selective Vove: inSyncFolder(" + std::to_wstring(in) + L") isSelectiveFolder(" +
           std::to_wstring(mode) + L") isOwner(" + std::to_wstring(owner) + L")";
  };
  const struct {
    const char* firstPath;
    std::wstring path;
    std::vector<std::wstring> lines;
  } cases[] = {
      {"attributes unreadable", At(L"missing.txt"), {share, selective(0, 0, 1)}},
      {"outside every sync folder", At(L"plain.txt"), {share, selective(0, 0, 1)}},
      {"inside the .sync folder", At(L"ro\\.sync\\ID"), {share, selective(0, 0, 1)}},
      {"record unreadable", At(L"norecord\\n.txt"), {share, selective(1, 0, 1)}},
      {"mode 0", At(L"full\\f.txt"), {share, selective(1, 0, 1)}},
      {"mode 0, another owner", At(L"fullother\\f.txt"), {share, selective(1, 0, 0)}},
      {"selective, another owner", At(L"theirs\\t.txt"), {share, selective(1, 1, 0)}},
      {"selective, this user's",
       At(L"ro\\a.txt"),
       {share, L"Added menu item - remove from this", L"Added menu item - remove from all"}},
  };
  TakeMessages();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.firstPath);
    // The second path lies in "ro", which would earn the removals by itself; their absence in the
    // other rows shows that the first path alone decides.
    Select({c.path, At(L"ro\\b.txt")});
    ASSERT_EQ(Query(), MAKE_HRESULT(SEVERITY_SUCCESS, 0, 6));
    ClearMenu();
    std::vector<std::wstring> expected = {L"Called context menu"};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    expected.push_back(L"End of menu handler");
    EXPECT_EQ(TakeMessages(), expected);
  }
}

TEST_F(ContextMenuLogTest, EarlyExitsAndTheSharingSwitchAreLogged) {
  VoveSetting sharing(L"ShellMenuFileSharingEnable");
  ASSERT_TRUE(sharing.Set(0));
  InstallScope = kScopePerUser;
  TakeMessages();
  Select({At(L"plain.txt")});
  ASSERT_EQ(Query(), MAKE_HRESULT(SEVERITY_SUCCESS, 0, 6));
  EXPECT_EQ(TakeMessages(), (std::vector<std::wstring>{
                                L"Called context menu", L"File sharing is disabled",
                                L"Selective Vove: inSyncFolder(0) isSelectiveFolder(0) isOwner(1)",
                                L"End of menu handler"}));
  EXPECT_EQ(Query(kFirst + 100, CMF_VERBSONLY), E_NOTIMPL);
  EXPECT_EQ(TakeMessages(),
            (std::vector<std::wstring>{L"Called context menu", L"Skip shortcut target"}));

  // Each refusal has its own line. 80040064 is DV_E_FORMATETC in hexadecimal, and medium type 16
  // is TYMED_GDI. A missing handle is reported like a failed GetData, but with result 0.
  const struct {
    const char* medium;
    HRESULT result;
    DWORD tymed;
    bool handle;
    const wchar_t* line;
  } media[] = {
      {"GetData failed", DV_E_FORMATETC, TYMED_HGLOBAL, false,
       L"Context menu: GetData failed (80040064); mh : 0"},
      {"no handle", S_OK, TYMED_HGLOBAL, false, L"Context menu: GetData failed (0); mh : 0"},
      {"another medium type", S_OK, TYMED_GDI, true,
       L"Context menu: the selection is not a file list (medium type 16)"},
      {"a malformed block", S_OK, TYMED_HGLOBAL, true,
       L"Context menu: the selection's file list is malformed"},
  };
  HBITMAP bitmap = CreateBitmap(1, 1, 1, 32, nullptr);
  // Shorter than a header.
  HGLOBAL malformed = GlobalBlock(std::string(8, '\0'));
  for (const auto& m : media) {
    SCOPED_TRACE(m.medium);
    auto* selection = new MediumDataObject([&m, bitmap, malformed](STGMEDIUM* medium) {
      medium->tymed = m.tymed;
      medium->hGlobal = !m.handle              ? nullptr
                        : m.tymed == TYMED_GDI ? static_cast<HGLOBAL>(bitmap)
                                               : malformed;
      return m.result;
    });
    object_->Initialize(nullptr, selection, nullptr);
    selection->Release();
    EXPECT_EQ(Query(), E_NOTIMPL);
    // The reason follows "Called context menu", so it is logged by the query and not by
    // Initialize.
    EXPECT_EQ(TakeMessages(), (std::vector<std::wstring>{L"Called context menu", m.line}));
  }
  DeleteObject(bitmap);
  GlobalFree(malformed);

  Select({At(L"plain.txt")});
  // Changed after the selection was made, so the scope must be looked at when the menu is queried.
  InstallScope = kScopePerMachine;
  EXPECT_EQ(Query(), E_NOTIMPL);
  EXPECT_EQ(TakeMessages(),
            (std::vector<std::wstring>{
                L"Called context menu",
                L"Context menu: menu will not be shown. No pipe and scope isn't USER"}));
}

// An item that the menu did not take leaves no line.
TEST_F(ContextMenuLogTest, OnlyInsertedItemsAreLogged) {
  InstallScope = kScopePerUser;
  Select({At(L"ro\\a.txt")});
  HMENU gone = CreatePopupMenu();
  ASSERT_TRUE(DestroyMenu(gone));
  // Drops what was logged so far, so that the comparison sees this query's lines alone.
  TakeMessages();
  EXPECT_EQ(object_->QueryContextMenu(gone, 0, kFirst, kFirst + 100, CMF_NORMAL),
            MAKE_HRESULT(SEVERITY_SUCCESS, 0, 6));
  // The first path is selective and this user's, so the line with the three states is not due
  // either, and just the opening and closing lines remain.
  EXPECT_EQ(TakeMessages(),
            (std::vector<std::wstring>{L"Called context menu", L"End of menu handler"}));
}

}  // namespace
