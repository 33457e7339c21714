// The diagnostic log: off unless the registry value "ShellExtLog" is non-zero,
// switched while the host runs (the switch is read again whenever a COM object
// of the DLL is made or destroyed). When on, every Log call appends one
// timestamped, tagged UTF-16LE line to the DLL's file in the user's
// application-data folder. It never fails a caller.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

class FileHandle;

// A log file that grows past this many bytes is moved to ".old" and started
// again.
constexpr uint64_t kLogRotationSize = 104857600;

class Logger {
 public:
  // Finds the host's tag and the log folder, becomes LoggerInstance when
  // there is none yet, and applies the switch at once. fileName is the DLL's
  // own, with its leading backslash ("\ShellExtCM.log").
  explicit Logger(const wchar_t* fileName);
  // Writes the closing line when the log is open.
  ~Logger();

  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // Opens the file for appending and writes the opening line; true when
  // open.
  bool Open();
  // Writes the closing line and closes the file.
  void Close();
  // Moves a file that grew past kLogRotationSize aside and starts a new one.
  void RotateIfTooLarge();
  // Writes one line (CR LF added) to the file of LoggerInstance.
  static void WriteLine(const std::wstring& line);

  std::wstring folder;    // application-data folder + "\Talvero Vove"
  std::wstring filePath;  // folder + the DLL's file name
  std::wstring tag;       // "<host executable's file name>:<process id>"
  bool enabled = false;   // the switch as last applied
  bool rotating = false;  // inside RotateIfTooLarge
  bool closing = false;   // inside Close
  std::shared_ptr<FileHandle> file;
};

// The DLL's one Logger: null until the first DllGetClassObject call and again
// after process detach. Read and written only under LogLock.
extern Logger* LoggerInstance;

// Guards LoggerInstance and every Logger field. Re-entered by the thread that
// holds it (Log -> WriteLine -> Close -> Log). Never held while the loader
// lock is taken.
extern CRITICAL_SECTION LogLock;

// printf-style line in the foundation formatter's grammar; nothing is
// formatted while the log is off.
void Log(const wchar_t* format, ...);

// Reads the switch and opens or closes the log when it changed; returns
// whether the log is on (false while there is no Logger).
bool UpdateLoggingFromRegistry();

// Makes the Logger, writing to fileName in the log folder, unless one exists
// (the first-call work of DllGetClassObject).
void CreateLoggerInstance(const wchar_t* fileName);

// Made by the module's static initialisers, before any export can run.
void InitLogLock();
// What the DLL's unload does after its process detach: LogLock is deleted.
// A COM object of the DLL can still be made or released after it (another
// module's detach at process exit): Log, the switch's refresh and the
// Logger's creation and destruction then do nothing and take no lock.
void DropLogLock();

// Destroys the Logger at process detach. At process exit (processExit) a
// thread that was ended may still hold LogLock: the Logger is then left to
// the end of the process instead of waiting for the lock.
void DestroyLoggerInstance(bool processExit);
