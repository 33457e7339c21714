// The shared part of overlayext's three icon overlays. Explorer asks each
// overlay object, item by item, whether the item carries its badge
// (IsMemberOf), where its icon is (GetOverlayInfo) and how it ranks
// (GetPriority). The base answers for the two folder overlays: a folder
// carries the badge when it is itself a sync root of the overlay's folder
// type, owned by the current user, and the overlays are switched on.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <cstdint>

#include "shellext/common/RefCounter.h"

// Where an overlay's picture comes from: a replacement icon file beside the
// DLL, else an icon group of the DLL itself.
struct OverlayIconSource {
  const wchar_t* fileName;  // beside the DLL; empty for no file
  int resourceIndex;        // the DLL's icon index when the file is missing
};

// The overlays' rows of OverlayIconSources (IconOverlayBase::iconNumber).
enum OverlayIconNumber : int32_t {
  kDoneOverlayIcon = 0,
  kUnusedOverlayIcon = 1,  // no overlay shows it
  kReadOnlyOverlayIcon = 2,
  kReadWriteOverlayIcon = 3,
};

// The done overlay's folder type: its own IsMemberOf never compares one.
constexpr int32_t kFolderTypeNotCompared = 4;

constexpr int kOverlayIconCount = 4;
extern const OverlayIconSource OverlayIconSources[kOverlayIconCount];

class IconOverlayBase : public IShellIconOverlayIdentifier, public RefCounter {
 public:
  IconOverlayBase(int32_t iconNumber, int32_t folderType);
  ~IconOverlayBase() override = default;

  // IUnknown: IUnknown and IShellIconOverlayIdentifier only.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return AddReference(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseReference(); }

  // S_OK when the folder at path is a sync root of folderType owned by the
  // current user and the overlays are on; S_FALSE otherwise, on any error
  // too. The attributes are not used.
  STDMETHODIMP IsMemberOf(LPCWSTR path, DWORD attributes) override;
  // The icon file beside the DLL (flags ISIOI_ICONFILE), else the DLL with
  // the overlay's icon index (ISIOI_ICONFILE | ISIOI_ICONINDEX). E_POINTER
  // for a null pointer, E_INVALIDARG for cchMax below 1, and
  // E_NOT_SUFFICIENT_BUFFER (an empty text in the buffer) when the path does
  // not fit cchMax characters with its NUL.
  STDMETHODIMP GetOverlayInfo(LPWSTR iconFile, int cchMax, int* index, DWORD* flags) override;
  // 0, the highest; E_POINTER for a null pointer.
  STDMETHODIMP GetPriority(int* priority) override;

  const int32_t iconNumber;  // index into OverlayIconSources
  const int32_t folderType;  // FolderTypeInfo type of the roots that carry the badge
};
