#include "shellext/common/Logger.h"

#include <shlobj.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <new>

#include "shellext/common/ModuleGlobals.h"
#include "sync/fs/util/Handle.h"
#include "sync/fs/util/PathVector.h"
#include "sync/util/HeapBlock.h"
#include "sync/util/NtdllImports.h"
#include "sync/util/RegistryKey.h"
#include "sync/util/ScopedLock.h"
#include "sync/util/Time.h"
#include "sync/util/string/strfmt.h"

Logger* LoggerInstance = nullptr;
CRITICAL_SECTION LogLock;

namespace {

bool logLockAlive = false;

// LogLock lives from load to unload: made before any export can run and
// deleted after DllMain's process detach.
struct LogLockLifetime {
  LogLockLifetime() { InitLogLock(); }
  ~LogLockLifetime() { DropLogLock(); }
} logLockLifetime;

// LogLock while it lives, else null (a guard over null holds nothing).
CRITICAL_SECTION* LiveLogLock() { return logLockAlive ? &LogLock : nullptr; }

// 100-ns intervals from 1601-01-01 to 1970-01-01.
constexpr uint64_t kUnixEpochAsFileTime = 0x19DB1DED53E8000ull;

// The log binds two ntdll functions on first use (LoadLibrary and
// GetModuleHandle take the loader lock). Binding them here, before LogLock is
// entered, keeps the loader lock out of every section that holds LogLock; a
// thread in DllMain holds the loader lock and may wait for LogLock.
void BindLogImports() {
  static std::atomic<bool> attempted{false};
  if (attempted.load(std::memory_order_acquire)) return;
  if (!RtlTimeToSecondsSince1970Entry()) BindNtdllFunctions();
  IsDeletePending(INVALID_HANDLE_VALUE);
  attempted.store(true, std::memory_order_release);
}

// The switch: REG_DWORD "ShellExtLog" of "Software\Talvero\Vove" under
// RegistryRoot, always in the 64-bit view; anything else means off.
bool ReadLogSwitch() {
  RegistryKey key;
  if (key.Open(RegistryRoot, L"Software\\Talvero\\Vove", KEY_READ | KEY_WOW64_64KEY) !=
      ERROR_SUCCESS) {
    return false;
  }
  DWORD value = 0;
  DWORD type = 0;
  return key.QueryDword(L"ShellExtLog", &value, &type) == ERROR_SUCCESS && type == REG_DWORD &&
         value != 0;
}

}  // namespace

Logger::Logger(const wchar_t* fileName) {
  // What needs the loader (module names, shell folders) is found before
  // LogLock is entered.
  wchar_t buffer[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  buffer[MAX_PATH - 1] = L'\0';
  tag = FormatW(L"%s:%d", FileNamePart(buffer), static_cast<int>(GetCurrentProcessId()));

  wchar_t appData[MAX_PATH] = {};
  if (SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, FALSE)) {
    folder = std::wstring(appData) + L"\\Talvero Vove";
    filePath = folder + fileName;
  }

  {
    ScopedLock lock(&LogLock);
    if (!LoggerInstance) LoggerInstance = this;
  }
  UpdateLoggingFromRegistry();
}

Logger::~Logger() {
  ScopedLock lock(&LogLock);
  Close();
  if (LoggerInstance == this) LoggerInstance = nullptr;
  lock.Release();
  file.reset();
}

bool Logger::Open() {
  ScopedLock lock(&LogLock);
  if (file) return true;
  if (!IsCloudPath(folder)) {
    DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      CreateDirectoryW(folder.c_str(), nullptr);
    }
  }
  try {
    file = std::make_shared<FileHandle>(filePath);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Append-only: every line lands at the end of the file, also while other
  // processes append to it through handles of their own.
  if (!file->Open(OpenMode::Append)) {
    file.reset();
    return false;
  }
  Log(L"=== start ===");
  return true;
}

void Logger::Close() {
  ScopedLock lock(&LogLock);
  if (!file || closing) return;
  closing = true;
  Log(L"==== end ====");
  // The nested line may have found the file delete-pending and closed it.
  if (file) file->Close();
  file.reset();
  closing = false;
}

void Logger::RotateIfTooLarge() {
  ScopedLock lock(&LogLock);
  if (!file || rotating) return;
  rotating = true;
  // The size of the open file itself: the directory entry that GetSize reads
  // may not follow a file that stays open, so a long-lived host would grow
  // its log without bound.
  LARGE_INTEGER size = {};
  if (GetFileSizeEx(file->handle, &size) &&
      static_cast<uint64_t>(size.QuadPart) > kLogRotationSize) {
    std::wstring path;
    std::wstring target;
    try {
      path = file->path;
      target = path + L".old";
    } catch (const std::bad_alloc&) {
      rotating = false;
      return;
    }
    Close();
    // Without MOVEFILE_REPLACE_EXISTING: while an ".old" file exists the
    // current log is dropped instead.
    if (!MoveFileExW(path.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
      DeleteFileW(path.c_str());
    }
    Open();
  }
  rotating = false;
}

void Logger::WriteLine(const std::wstring& line) {
  ScopedLock lock(LiveLogLock());
  if (!lock.IsHeld()) return;
  Logger* logger = LoggerInstance;
  if (!logger || !logger->enabled || !logger->file) return;
  if (logger->file->IsDeletePending()) {
    logger->Close();
    return;
  }
  // One write per line: an append-only handle puts it whole at the end of
  // the file, whatever other processes appended meanwhile.
  std::wstring text = line + L"\r\n";
  logger->file->Write(text.data(), static_cast<uint32_t>(text.size() * sizeof(wchar_t)));
  logger->file->Flush(nullptr);
  logger->RotateIfTooLarge();
}

namespace {

// One line: "<UTC time stamp> (<tag>) <message>". The time has whole
// seconds, so its milliseconds read 000.
void WriteMessage(const Logger& logger, const wchar_t* message) {
  // Should ntdll have failed to bind, the time reads as 0 rather than binding
  // again under LogLock.
  uint32_t seconds = RtlTimeToSecondsSince1970Entry() ? GetUnixTime() : 0;
  ULARGE_INTEGER ticks;
  ticks.QuadPart = seconds * 10000000ull + kUnixEpochAsFileTime;
  FILETIME fileTime = {ticks.LowPart, ticks.HighPart};
  SYSTEMTIME utc = {};
  FileTimeToSystemTime(&fileTime, &utc);
  std::string stamp = FormatTimestamp(utc);
  Logger::WriteLine(FormatW(L"%S (%s) %s", stamp.c_str(), logger.tag.c_str(), message));
}

}  // namespace

void InitLogLock() {
  if (logLockAlive) return;
  InitializeCriticalSection(&LogLock);
  logLockAlive = true;
}

void DropLogLock() {
  if (!logLockAlive) return;
  logLockAlive = false;
  DeleteCriticalSection(&LogLock);
}

void Log(const wchar_t* format, ...) {
  BindLogImports();
  ScopedLock lock(LiveLogLock());
  if (!lock.IsHeld()) return;
  Logger* logger = LoggerInstance;
  if (!logger || !logger->enabled) return;

  GrowWideSink sink(kFormatLimit);
  va_list args;
  va_start(args, format);
  sink.FormatWide(format, &args);
  va_end(args);
  HeapBlock<wchar_t> message(sink.buffer.DetachWide());
  // Callers are COM methods: a line that cannot be built is dropped.
  try {
    WriteMessage(*logger, message.get());
  } catch (const std::bad_alloc&) {
  }
}

bool UpdateLoggingFromRegistry() {
  BindLogImports();
  ScopedLock lock(LiveLogLock());
  if (!lock.IsHeld()) return false;
  Logger* logger = LoggerInstance;
  if (!logger) return false;
  bool wasEnabled = logger->enabled;
  bool on = ReadLogSwitch();
  if (on != wasEnabled) {
    if (on) {
      // Set first, so that the opening line passes Log's test.
      logger->enabled = true;
      logger->enabled = logger->Open();
    } else {
      logger->Close();
      logger->enabled = false;
    }
  }
  return logger->enabled;
}

void CreateLoggerInstance(const wchar_t* fileName) {
  BindLogImports();
  if (!logLockAlive) return;
  {
    ScopedLock lock(&LogLock);
    if (LoggerInstance) return;
  }
  // The constructor makes itself LoggerInstance; callers run this once per
  // process, so no second Logger races it.
  new (std::nothrow) Logger(fileName);
}

void DestroyLoggerInstance(bool processExit) {
  if (!logLockAlive) return;
  if (processExit) {
    if (!TryEnterCriticalSection(&LogLock)) return;
  } else {
    EnterCriticalSection(&LogLock);
  }
  Logger* logger = LoggerInstance;
  if (logger) {
    delete logger;
    LoggerInstance = nullptr;
  }
  LeaveCriticalSection(&LogLock);
}
