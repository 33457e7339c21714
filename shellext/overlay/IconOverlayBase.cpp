#include "shellext/overlay/IconOverlayBase.h"

#include <shlwapi.h>

#include <cwchar>
#include <new>
#include <string>

#include "shellext/common/FolderTypeInfo.h"
#include "shellext/common/Logger.h"
#include "shellext/common/ModuleGlobals.h"
#include "shellext/common/SyncFolderRoot.h"
#include "shellext/overlay/OverlaySwitch.h"
#include "sync/util/utilexternal.h"

// The DLL's icon groups 103 (done), 105 (read-write) and 106 (read-only) are
// the shell's icon indexes 0, 1 and 2.
const OverlayIconSource OverlayIconSources[kOverlayIconCount] = {
    {L"done.ico", 0},
    {L"", 1},
    {L"ro.ico", 2},
    {L"rw.ico", 1},
};

namespace {

// Copies text with its NUL when it fits capacity characters; otherwise
// leaves an empty text (capacity is at least 1).
bool CopyToBuffer(const std::wstring& text, wchar_t* buffer, int capacity) {
  if (text.size() >= static_cast<size_t>(capacity)) {
    buffer[0] = L'\0';
    return false;
  }
  std::wmemcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

IconOverlayBase::IconOverlayBase(int32_t iconNumber, int32_t folderType)
    : iconNumber(iconNumber), folderType(folderType) {}

STDMETHODIMP IconOverlayBase::QueryInterface(REFIID riid, void** ppv) {
  Log(L"IconOverlayBase::QueryInterface");
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IShellIconOverlayIdentifier)) {
    *ppv = static_cast<IShellIconOverlayIdentifier*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

STDMETHODIMP IconOverlayBase::IsMemberOf(LPCWSTR path, DWORD attributes) {
  try {
    const std::wstring folder = path ? path : L"";
    Log(L"ShellFolderOverlayIcon %s", folder.c_str());
    // Explorer asks about every item it shows, and almost none is a root:
    // one attribute query settles those, before any record is opened. The
    // record is that of the folder itself, so a root nested in another root
    // shows its own type.
    bool member = IsSyncFolderRoot(folder);
    if (member) {
      FolderTypeInfo info;
      ReadFolderType(folder, info);
      member = info.type == folderType && info.owner == GetCurrentUserName() && IsOverlayEnabled();
    }
    Log(member ? L"OK" : L"FALSE");
    return member ? S_OK : S_FALSE;
  } catch (const std::bad_alloc&) {
    return S_FALSE;
  }
}

STDMETHODIMP IconOverlayBase::GetOverlayInfo(LPWSTR iconFile, int cchMax, int* index,
                                             DWORD* flags) {
  if (!iconFile || !index || !flags) return E_POINTER;
  if (cchMax < 1) return E_INVALIDARG;
  try {
    const OverlayIconSource& source = OverlayIconSources[iconNumber];
    const size_t separator = ModulePath.rfind(L'\\');
    const std::wstring folder =
        separator == std::wstring::npos ? ModulePath : ModulePath.substr(0, separator);
    const std::wstring file = folder + L"\\" + source.fileName;
    if (PathFileExistsW(file.c_str())) {
      if (!CopyToBuffer(file, iconFile, cchMax)) return E_NOT_SUFFICIENT_BUFFER;
      *flags = ISIOI_ICONFILE;
      return S_OK;
    }
    if (!CopyToBuffer(ModulePath, iconFile, cchMax)) return E_NOT_SUFFICIENT_BUFFER;
    *index = source.resourceIndex;
    *flags = ISIOI_ICONFILE | ISIOI_ICONINDEX;
    return S_OK;
  } catch (const std::bad_alloc&) {
    iconFile[0] = L'\0';
    return E_OUTOFMEMORY;
  }
}

STDMETHODIMP IconOverlayBase::GetPriority(int* priority) {
  if (!priority) return E_POINTER;
  *priority = 0;
  return S_OK;
}
