#include "shellext/menu/DropFileList.h"

#include <shlobj.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "sync/util/HeapBlock.h"
#include "sync/util/TextConversion.h"

namespace {

// The names from begin to end (units of one name's text), each ended by a
// NUL, up to the empty name; false when that empty name is not reached
// before end. Convert makes a path of one name's units.
template <class Unit, class Convert>
bool SplitNames(const Unit* begin, const Unit* end, Convert convert,
                std::vector<std::wstring>* paths) {
  const Unit* name = begin;
  while (name < end) {
    const Unit* nul = name;
    while (nul < end && *nul != 0) ++nul;
    if (nul == end) return false;
    if (nul == name) return true;
    paths->push_back(convert(name, static_cast<size_t>(nul - name)));
    name = nul + 1;
  }
  return false;
}

std::wstring FromWide(const wchar_t* text, size_t length) { return std::wstring(text, length); }

std::wstring FromAnsi(const char* text, size_t length) {
  size_t units = 0;
  // Named by its number: ToWide reads code page 0 (CP_ACP) as UTF-8.
  HeapBlock<wchar_t> wide(ToWide(GetACP(), text, length, &units));
  if (!wide) throw std::bad_alloc();
  return std::wstring(wide.get(), units);
}

// Releases GlobalLock's hold when it goes.
class GlobalLockHold {
 public:
  explicit GlobalLockHold(HGLOBAL block) : block_(block), data_(GlobalLock(block)) {}
  ~GlobalLockHold() {
    if (data_) GlobalUnlock(block_);
  }
  GlobalLockHold(const GlobalLockHold&) = delete;
  GlobalLockHold& operator=(const GlobalLockHold&) = delete;
  const void* data() const { return data_; }

 private:
  HGLOBAL block_;
  const void* data_;
};

}  // namespace

bool ParseDropFiles(const void* block, size_t size, std::vector<std::wstring>* paths) {
  paths->clear();
  if (block == nullptr || size < sizeof(DROPFILES)) return false;
  DROPFILES header;
  std::memcpy(&header, block, sizeof(header));
  // A list that begins inside its own header would read the header's
  // fields as names.
  if (header.pFiles < sizeof(DROPFILES) || header.pFiles >= size) return false;
  const char* list = static_cast<const char*>(block) + header.pFiles;
  const size_t listBytes = size - header.pFiles;
  bool ended;
  if (header.fWide) {
    const size_t units = listBytes / sizeof(wchar_t);
    const wchar_t* names = reinterpret_cast<const wchar_t*>(list);
    // A list at an odd offset is read from an aligned copy.
    std::wstring copy;
    if (reinterpret_cast<uintptr_t>(list) % alignof(wchar_t) != 0) {
      copy.resize(units);
      if (units != 0) std::memcpy(&copy[0], list, units * sizeof(wchar_t));
      names = copy.data();
    }
    ended = SplitNames(names, names + units, FromWide, paths);
  } else {
    ended = SplitNames(list, list + listBytes, FromAnsi, paths);
  }
  if (!ended) paths->clear();
  return ended;
}

bool ReadDropFiles(HGLOBAL block, std::vector<std::wstring>* paths) {
  paths->clear();
  if (block == nullptr) return false;
  GlobalLockHold locked(block);
  if (locked.data() == nullptr) return false;
  return ParseDropFiles(locked.data(), GlobalSize(block), paths);
}
