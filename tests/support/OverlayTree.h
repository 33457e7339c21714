// Sync folders on disk for the overlay tests: roots of each folder type,
// owned by the current user or by another one, a nested root, the ".sync"
// folder, placeholders and plain files, with the answer each overlay must
// give for every item while the overlays are switched on.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/ScratchFolder.h"

namespace overlaytree {

// Which overlay is asked.
enum Overlay { kReadOnly = 0, kReadWrite = 1, kDone = 2 };

struct Item {
  const wchar_t* relative;  // below the tree's folder
  bool member[3];           // the answer of each Overlay while switched on
};

// Every item the tests ask about. Folders: "ro" (type 1, selective sync),
// "rw" (type 2, no selective sync), "ro\rwnested" (a type-2 root inside
// "ro"), "other" (type 1, owner differs from the user in letter case only),
// "notype" (a root without record), "iddir" (".sync\ID" is a folder).
inline const std::vector<Item>& Items() {
  static const std::vector<Item> items = {
      {L"ro", {true, false, false}},
      {L"rw", {false, true, false}},
      // A nested root shows its own type.
      {L"ro\\rwnested", {false, true, false}},
      {L"ro\\sub", {false, false, false}},
      {L"ro\\.sync", {false, false, false}},
      {L"ro\\.sync\\ID", {false, false, false}},
      {L"ro\\.sync\\FolderType", {false, false, false}},
      {L"ro\\f.txt", {false, false, true}},
      {L"ro\\sub\\deep.txt", {false, false, true}},
      {L"ro\\noextension", {false, false, true}},
      // A file in a nested root takes selective sync and owner from the
      // outermost root.
      {L"ro\\rwnested\\g.txt", {false, false, true}},
      // Placeholders draw their own icon; the extension's case counts.
      {L"ro\\p.tvls", {false, false, false}},
      {L"ro\\sub\\Q.TVLS", {false, false, true}},
      {L"ro\\missing.txt", {false, false, false}},
      {L"rw\\f.txt", {false, false, false}},
      {L"other", {false, false, false}},
      {L"other\\f.txt", {false, false, false}},
      {L"notype", {false, false, false}},
      {L"notype\\f.txt", {false, false, false}},
      {L"iddir", {false, false, false}},
      {L"iddir\\f.txt", {false, false, false}},
      {L"plain", {false, false, false}},
      {L"plain\\f.txt", {false, false, false}},
  };
  return items;
}

inline std::string ToUtf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr,
                                 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], size,
                      nullptr, nullptr);
  return out;
}

// The bencoded folder-type record.
inline std::string Record(int type, bool mode, const std::wstring& owner) {
  const std::string name = ToUtf8(owner);
  return "d4:modei" + std::to_string(mode ? 1 : 0) + "e5:owner" + std::to_string(name.size()) +
         ":" + name + "4:typei" + std::to_string(type) + "ee";
}

inline std::wstring UserName() {
  wchar_t name[256] = {};
  DWORD size = 256;
  if (!GetUserNameW(name, &size)) return std::wstring();
  return name;
}

// The user name in other letter case.
inline std::wstring OtherCase(std::wstring name) {
  std::wstring upper = name;
  CharUpperBuffW(&upper[0], static_cast<DWORD>(upper.size()));
  if (upper != name) return upper;
  CharLowerBuffW(&name[0], static_cast<DWORD>(name.size()));
  return name;
}

// Builds the tree in folder; false when something could not be written.
inline bool Build(const std::wstring& folder) {
  const std::wstring user = UserName();
  auto at = [&](const wchar_t* relative) { return folder + L"\\" + relative; };
  auto root = [&](const wchar_t* relative, const std::string& record) {
    return ScratchFolder::WriteBytes(at(relative) + L"\\.sync\\ID", "id") &&
           (record.empty() ||
            ScratchFolder::WriteBytes(at(relative) + L"\\.sync\\FolderType", record));
  };
  bool ok = !user.empty() && OtherCase(user) != user;
  ok = ok && root(L"ro", Record(1, true, user));
  ok = ok && root(L"rw", Record(2, false, user));
  ok = ok && root(L"ro\\rwnested", Record(2, false, user));
  ok = ok && root(L"other", Record(1, true, OtherCase(user)));
  ok = ok && root(L"notype", "");
  ok = ok && ScratchFolder::MakeFolders(at(L"iddir\\.sync\\ID")) &&
       ScratchFolder::WriteBytes(at(L"iddir\\.sync\\FolderType"), Record(1, true, user));
  for (const wchar_t* file :
       {L"ro\\f.txt", L"ro\\sub\\deep.txt", L"ro\\noextension", L"ro\\rwnested\\g.txt",
        L"ro\\p.tvls", L"ro\\sub\\Q.TVLS", L"rw\\f.txt", L"other\\f.txt", L"notype\\f.txt",
        L"iddir\\f.txt", L"plain\\f.txt"}) {
    ok = ok && ScratchFolder::WriteBytes(at(file), "content");
  }
  return ok;
}

}  // namespace overlaytree
