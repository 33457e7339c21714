#include "sync/util/ZipReader.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <utility>

#include "sync/core/DebugTrace.h"
#include "sync/util/ScopedLock.h"
#include "sync/util/TextConversion.h"
#include "sync/util/string/strfmt.h"

namespace {

constexpr uint32_t kTraceZip = 0x800;
// minizip's unzLocateFile: 2 compares names with ASCII letters folded.
constexpr int kCaseInsensitive = 2;
// Buffer for an entry name while listing, its NUL included.
constexpr uLong kListedNameBuffer = 260;
// Deflate cannot expand its input more than this (a stored entry not at
// all): a larger claim is damage, not data.
constexpr uint64_t kMaxInflateRatio = 1032;

// Entry names are UTF-8 in the archive.
std::wstring NameFromUtf8(const char* name) {
  std::wstring wide;
  TakeWideString(wide, ToWide(CP_UTF8, name, SIZE_MAX));
  return wide;
}

}  // namespace

ZipReader::ZipReader() { InitializeCriticalSection(&lock_); }

ZipReader::~ZipReader() {
  CloseArchive();
  DeleteCriticalSection(&lock_);
}

void ZipReader::CloseArchive() {
  if (archive_ != nullptr) {
    unzClose(archive_);
    archive_ = nullptr;
  }
}

void ZipReader::Open(std::shared_ptr<DataContainer> container) {
  // An archive opened before reads the bytes of the container given up
  // here: it goes first, and its names with it.
  CloseArchive();
  names.clear();
  stream_ = MemStream{};
  container_ = std::move(container);

  error_ = container_->Error();
  if (error_ != 0) return;

  stream_.base = static_cast<const uint8_t*>(container_->Data());
  stream_.position = stream_.base;
  stream_.size = container_->Size();

  zlib_filefunc64_def functions = MemStream::Functions();
  archive_ = unzOpen2_64(&stream_, &functions);
  if (archive_ == nullptr) {
    error_ = static_cast<uint32_t>(ZipError::ArchiveUnreadable);
    return;
  }

  if (unzGoToFirstFile(archive_) != UNZ_OK) return;
  do {
    unz_file_info64 info;
    char name[kListedNameBuffer];
    if (unzGetCurrentFileInfo64(archive_, &info, name, sizeof(name), nullptr, 0, nullptr, 0) !=
        UNZ_OK) {
      continue;
    }
    // A name that does not fit comes back without its NUL: such an entry is
    // left out rather than listed under a name it does not have.
    if (info.size_filename >= kListedNameBuffer) continue;
    names.push_back(NameFromUtf8(name));
  } while (unzGoToNextFile(archive_) == UNZ_OK);
}

bool ZipReader::ReadFile(const std::wstring& name, ByteVector& out) {
  ScopedLock lock(&lock_);

  std::wstring lookup = !name.empty() && name[0] == L'/' ? name.substr(1) : name;
  std::string lookupUtf8 = ToUtf8(lookup.c_str());

  int result = unzLocateFile(archive_, lookupUtf8.c_str(), kCaseInsensitive);
  if (result != UNZ_OK) {
    DebugTrace(kTraceZip, L"ZIP: Can't locate [%s] in zip, error %d.", lookup.c_str(), result);
    error_ = static_cast<uint32_t>(ZipError::NotFound);
    return false;
  }

  unz_file_info64 info;
  result = unzGetCurrentFileInfo64(archive_, &info, nullptr, 0, nullptr, 0, nullptr, 0);
  // The sizes are the archive's word only: the buffer is sized from them and
  // minizip reads one count of at most INT_MAX. A claim the archive cannot
  // hold is refused before anything is allocated for it.
  if (result == UNZ_OK && (info.uncompressed_size > static_cast<ZPOS64_T>(INT_MAX) ||
                           info.compressed_size > stream_.size ||
                           info.uncompressed_size > info.compressed_size * kMaxInflateRatio)) {
    result = UNZ_BADZIPFILE;
  }
  if (result != UNZ_OK) {
    DebugTrace(kTraceZip, L"ZIP: Can't get info from zip for [%s], error %d.", lookup.c_str(),
               result);
    error_ = static_cast<uint32_t>(ZipError::EntryUnreadable);
    return false;
  }

  result = unzOpenCurrentFile(archive_);
  if (result != UNZ_OK) {
    DebugTrace(kTraceZip, L"ZIP: Can't open [%s] from zip, error %d.", lookup.c_str(), result);
    error_ = static_cast<uint32_t>(ZipError::EntryUnreadable);
    return false;
  }

  const unsigned count = static_cast<unsigned>(info.uncompressed_size);
  out.resize(count);
  int read = unzReadCurrentFile(archive_, count != 0 ? out.data() : nullptr, count);

  // A mismatch of the CRC of the whole entry is reported here.
  int closed = unzCloseCurrentFile(archive_);
  if (closed != UNZ_OK) {
    DebugTrace(kTraceZip, L"ZIP: Can't close [%s] in zip, error %d.", lookup.c_str(), closed);
  }

  // Fewer bytes than the entry claims would leave the rest of out as the
  // heap left it; a CRC mismatch means the bytes are not the entry's.
  if (read < 0 || static_cast<unsigned>(read) != count || closed != UNZ_OK) {
    DebugTrace(kTraceZip, L"ZIP: Read [%s] from zip is empty.", lookup.c_str());
    out.clear();
    error_ = static_cast<uint32_t>(ZipError::EmptyRead);
    return false;
  }

  error_ = static_cast<uint32_t>(ZipError::Ok);
  return true;
}
