#pragma once
// The whole operating-system surface of velmidi: one plain function per need,
// with Win32's contracts, which the plug-in's renderers and hosts are built
// on: UTF-16 text, millisecond timeouts, waits that return the lowest ready
// index or WAIT_TIMEOUT, and Win32's values for wait results and message-box
// styles and answers. platform/posix and platform/win32 implement it (the
// POSIX backend gives the same results); the build picks one. A
// backend translates and never decides: names, timeouts and texts come from
// the caller, and failure comes back as a value.

#include <cstddef>
#include <cstdint>

namespace velmidi::platform {

// Win32's INFINITE, WAIT_TIMEOUT and WAIT_FAILED.
inline constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;    // no time limit on a wait
inline constexpr std::uint32_t kWaitTimeout = 0x102u;      // WaitAny: nothing became ready
inline constexpr std::uint32_t kWaitFailed = 0xFFFFFFFFu;  // WaitAny: the wait itself failed

// Win32's message-box style bits (MB_YESNO, MB_ICONQUESTION, MB_TASKMODAL,
// MB_TOPMOST) and answers (IDYES, IDNO).
inline constexpr std::uint32_t kMbYesNo = 0x4u;
inline constexpr std::uint32_t kMbIconQuestion = 0x20u;
inline constexpr std::uint32_t kMbTaskModal = 0x2000u;
inline constexpr std::uint32_t kMbTopmost = 0x40000u;
inline constexpr std::int32_t kIdYes = 6;
inline constexpr std::int32_t kIdNo = 7;

// A kernel object: process, thread, event, mapping or file. Null is "none".
struct Object;
using Handle = Object*;

// What SpawnHidden started. thread and threadId are null/0 where the system
// has no separate primary-thread object.
struct ProcessInfo {
    Handle process;
    Handle thread;
    std::uint32_t processId;
    std::uint32_t threadId;
};

// ---- text and paths ---------------------------------------------------------
char16_t PathSeparator();                              // '\\' on Windows, '/' on POSIX
bool PathEqual(const char16_t* a, const char16_t* b);  // case-insensitive on Windows, exact on POSIX
// System code page to UTF-16, both zero-terminated (the UTF-8 locale on POSIX).
// Returns the units written with the terminator, 0 on failure or when it does not fit.
int AnsiToWide(const char* text, char16_t* out, int outUnits);
// UTF-16 to the system code page. Writes at most outBytes bytes, whole
// characters only; returns the bytes written with the terminator, or 0 when
// the text did not fit (what fitted is left in out, not always terminated).
int WideToAnsi(const char16_t* text, char* out, int outBytes);

// ---- processes and time ------------------------------------------------------
// Starts program hidden, with no handles inherited. Windows passes commandLine
// as it stands; POSIX executes program with argv (argv[0] first, argc entries),
// never goes through a shell, and gives the child /dev/null for stdin and
// stdout, and for stderr a pipe passed on to ours until the process handle
// is closed (ours itself when no pipe can be had).
bool SpawnHidden(const char16_t* program, const char16_t* commandLine, const char16_t* const* argv, int argc,
                 ProcessInfo* out);
bool TerminateProcess(Handle process, std::uint32_t exitCode);
// A handle that becomes ready when process processId ends; null if there is none.
Handle OpenProcessForWait(std::uint32_t processId);
std::uint32_t CurrentProcessId();
std::uint32_t CurrentThreadId();
std::uint64_t PerfCounter();    // monotonic, strictly moving on
std::uint64_t PerfFrequency();  // PerfCounter units per second

// ---- events and shared memory ------------------------------------------------
Handle CreateAutoResetEvent(const char16_t* name);  // named, not signalled
Handle CreateManualResetEvent();                    // unnamed, not signalled
Handle OpenEvent(const char16_t* name);             // an event the other side created
bool SetEvent(Handle event);
// A mapping of fixed size, sizeBytes, that no side can shrink or grow.
Handle CreateMapping(const char16_t* name, std::uint32_t sizeBytes);
// A mapping that process creator made (POSIX takes it from that process and
// refuses one whose size is not fixed; Windows opens it by name alone).
Handle OpenMapping(const char16_t* name, Handle creator);
void* MapView(Handle mapping, std::size_t* sizeBytes);  // the whole mapping, read-write
void UnmapView(void* view, std::size_t sizeBytes);
// Forgets a name so that nothing is left behind once both sides hold the
// object (POSIX keeps names as files; on Windows names go with their last handle).
void RemoveObjectName(const char16_t* name);
// Removes the names that isAbandoned accepts (name alone) from where names
// are kept, when our own user owns them: what a killed process left, and a
// folder made at such a name if it is empty. Nothing on Windows, where
// names go with their last handle.
using FileNameFilter = bool (*)(const char16_t* name);
void RemoveAbandonedObjectNames(FileNameFilter isAbandoned);

// ---- waits and handles -------------------------------------------------------
// Waits until any handle is ready: returns the lowest ready index, kWaitTimeout
// or kWaitFailed. An auto-reset event is reset by the wait that reports it.
std::uint32_t WaitAny(const Handle* handles, std::uint32_t count, std::uint32_t timeoutMs);
void CloseHandle(Handle handle);

// Holds one handle and closes it in one place: when the holder goes, or at
// Reset, which also takes the next one. Null is "none". Moved, never copied.
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(Handle handle) : handle_(handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Detach()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept
    {
        Reset(other.Detach());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { Reset(); }

    Handle Get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    // Hands the handle on, open, to whoever closes it from then on.
    Handle Detach()
    {
        const Handle handle = handle_;
        handle_ = nullptr;
        return handle;
    }
    void Reset(Handle next = nullptr)
    {
        const Handle old = handle_;
        handle_ = next;
        if (old != nullptr) CloseHandle(old);
    }

private:
    Handle handle_ = nullptr;
};

// ---- threads and the Yes/No prompt -------------------------------------------
using ThreadRoutine = std::uint32_t (*)(void* argument);
Handle StartThread(ThreadRoutine routine, void* argument, std::uint32_t* threadId);  // ready when it ends
void EnsureMessageQueue();  // on the calling thread, before anyone posts to it
std::int32_t ShowMessageBox(const char16_t* text, const char16_t* caption,
                            std::uint32_t style);  // 0 = failed to show
bool PostQuit(std::uint32_t threadId);             // ends that thread's message box

// ---- files ---------------------------------------------------------------------
// The user's temporary folder with a trailing separator; returns its length in
// units, 0 on failure (GetTempPathW's contract).
std::uint32_t TempFolder(char16_t* buffer, std::uint32_t units);
// What a user sets to choose that folder, for advice: "TMPDIR", "TMP or TEMP".
const char16_t* TempFolderVariables();
enum class NewFileResult : std::uint8_t { Written = 0, Exists = 1, Failed = 2 };
// Creates path only if it does not exist yet, and writes data whole. On Failed
// the file may exist with part of the data; Exists touches nothing.
NewFileResult WriteNewFile(const char16_t* path, const void* data, std::size_t sizeBytes);
bool DeleteFile(const char16_t* path);
// As WriteNewFile; on Written, *lock holds an advisory lock on the file until
// it is closed, which tells RemoveAbandonedFiles that its maker lives. Where
// files carry no such lock (Windows) *lock is null. On Failed the file may
// exist, as with WriteNewFile, and is the caller's to delete.
NewFileResult WriteNewLockedFile(const char16_t* path, const void* data, std::size_t sizeBytes, Handle* lock);
// Deletes the files in folder whose names isOurs accepts (name alone, no
// folder) and whose lock no living process holds; never any other file.
// Touches nothing where files carry no such lock (Windows).
void RemoveAbandonedFiles(const char16_t* folder, FileNameFilter isOurs);

// ---- errors and reports --------------------------------------------------------
// The calling thread's OS error code as the last failed call of this layer
// left it (errno, GetLastError); read it right after the failure.
std::uint32_t LastErrorCode();
// The system's wording for code, always terminated, cut to units.
void ErrorText(std::uint32_t code, char16_t* buffer, std::uint32_t units);
// The limit of the process or user that code says was reached, if any:
// descriptors (EMFILE, ENFILE), or processes and threads (EAGAIN from a
// spawn or a thread start).
enum class ResourceLimit : std::uint8_t { None = 0, OpenFiles = 1, Processes = 2 };
ResourceLimit LimitReachedBy(std::uint32_t code);
// One line where a developer looks when no host listens: stderr on POSIX,
// the debugger's output (OutputDebugStringW) on Windows.
void WriteDebugLine(const char16_t* line);
// Why the folder that holds named objects cannot be used, with what to do
// about it; false when it is usable (or the system keeps names elsewhere).
bool DescribeObjectFolderProblem(char16_t* text, std::uint32_t units);

// ---- child processes (host programs) ------------------------------------------------
// Ids of the running children that thread threadId of this process started;
// returns how many there are (at most capacity are stored).
int ChildProcessesOf(std::uint32_t threadId, std::uint32_t* pids, int capacity);
// Kills process pid if it is still a child of that thread (a reused id is
// never hit); true when it was ours and is ending.
bool KillChildOf(std::uint32_t threadId, std::uint32_t pid);
// Whether process pid exists (another user's counts too).
bool ProcessExists(std::uint32_t pid);

// ---- processors (renderers) ---------------------------------------------------------
// The processors this process may run on: its affinity, not the machine's
// count; at least 1.
std::uint32_t UsableProcessorCount();
// The running processes that this process's parent started from the same
// program as this one, this one included; at least 1. The renderers a host
// runs at once are such siblings, and share the processors out among them.
std::uint32_t SiblingProcessCount();

// ---- stop requests and streams (host programs) ----------------------------------------
enum class StopRequest : std::uint8_t { None = 0, Interrupt = 1, Terminate = 2 };
// Catches the user's interrupt and termination requests (SIGINT and SIGTERM;
// Ctrl-C, Ctrl-Break and console close on Windows) for the whole process, so
// that every stream call below, blocked or not, returns Stopped from then
// on. A write to a pipe whose reader has gone fails with ReaderGone instead
// of ending the process (SIGPIPE ignored). False when it cannot be set up.
bool CatchStopRequests();
StopRequest StopRequested();  // the first request caught, None before

enum class StreamResult : std::uint8_t { Done = 0, End = 1, Stopped = 2, ReaderGone = 3, Failed = 4 };
// The process's standard input (0) or output (1) as a stream of its own,
// left blocking as the other users of the descriptor expect; null on failure.
Handle OpenStandardStream(int fd);
// Opens a FIFO, device or file to read or to write whole, waiting for the
// other end of a FIFO for as long as it takes unless a stop is requested.
// result (when given) says why it is null: Stopped or Failed (LastErrorCode).
Handle OpenStream(const char16_t* path, bool forWriting, StreamResult* result);
// Reads what is there, up to bytes, waiting until something is: Done with
// *got > 0, End at the end of input, Stopped, or Failed.
StreamResult ReadStream(Handle stream, void* buffer, std::size_t bytes, std::size_t* got);
// Writes all of data, waiting while the reader is slow: Done, Stopped,
// ReaderGone (a pipe nobody reads any more), or Failed.
StreamResult WriteStream(Handle stream, const void* data, std::size_t bytes);
// The stream's position from its start, -1 when it cannot seek (a pipe).
std::int64_t StreamPosition(Handle stream);
// Writes data at the very start of a seekable stream; the position stays.
bool RewriteStreamStart(Handle stream, const void* data, std::size_t bytes);

// ---- shared libraries (hosts loading a plug-in) ----------------------------------
struct Library;
Library* LoadSharedLibrary(const char* utf8Path);      // null on failure
void* FindSymbol(Library* library, const char* name);  // null when absent
void FreeSharedLibrary(Library* library);
// The last loader error as text, for a host to report (empty when none).
void LastLibraryError(char* buffer, std::size_t bytes);

// ---- the terminal (host programs) ---------------------------------------------------
// True when descriptor fd (0 stdin, 1 stdout, 2 stderr) is an interactive
// terminal, so a progress display may redraw its line there.
bool IsTerminal(int fd);
// Key mode for an interactive player: the terminal on stdin hands over each
// key as it is typed, unechoed, while Ctrl-C still raises the interrupt.
// False when stdin is no terminal or its modes cannot be changed. The modes
// found are kept, and RestoreTerminal puts them back (nothing when none were
// changed); call it on every way out.
bool EnterKeyMode();
void RestoreTerminal();
// Waits up to timeoutMs for keys on stdin and reads what is there, up to
// bytes: the count read, 0 when nothing came in time or a stop was requested
// (which ends the wait at once), -1 at the end of input or on failure.
int ReadKeys(char* buffer, int bytes, int timeoutMs);

// ---- top-level windows and the desktop shell -----------------------------------
struct WindowObject;
using Window = WindowObject*;
using WindowVisitor = bool (*)(Window window, void* context);  // true: go on
void EnumTopLevelWindows(WindowVisitor visitor, void* context);
std::uint32_t WindowProcessId(Window window, std::uint32_t* threadId);  // 0 when unknown
int WindowTitle(Window window, char16_t* buffer, int units);            // units copied
Handle OpenProcessForQuery(std::uint32_t processId);                    // null when it cannot be opened
// The way to read a process's image path, looked up at run time (psapi on
// Windows); null when the system has none.
struct ImageQuery;
ImageQuery* LoadImageQuery();
void FreeImageQuery(ImageQuery* query);
std::uint32_t QueryProcessImage(ImageQuery* query, Handle process, char16_t* buffer, std::uint32_t units);
bool AttachThreadInput(std::uint32_t fromThread, std::uint32_t toThread, bool attach);
void RestoreWindow(Window window);
void SetForegroundWindow(Window window);
void ShellExplore(const char16_t* folder);  // the shell's folder view; result ignored
void ShellStart(const char16_t* program);   // started detached; result ignored

}  // namespace velmidi::platform
