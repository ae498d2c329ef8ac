#pragma once
// What a Handle is on POSIX, and the helpers the backend's files share. Only
// platform/posix includes this header.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace velmidi::platform {

enum class ObjectKind : std::uint8_t {
    Process = 0,      // fd is a pidfd
    Thread = 1,       // thread points at the state shared with the running thread
    AutoEvent = 2,    // fd is a FIFO, opened read-write; a wait drains it
    ManualEvent = 3,  // fd is an eventfd that no wait drains
    Mapping = 4,      // fd is a memfd whose size is sealed
    File = 5,         // fd is any other open file
};

namespace posix {
struct ThreadState;
struct StderrRelay;
}  // namespace posix

struct Object {
    ObjectKind kind;
    int fd;                               // -1 for a thread
    pid_t pid;                            // process: its id; 0 otherwise
    bool child;                           // process: ours to reap
    bool reaped;                          // process: its exit status has been collected
    posix::ThreadState* thread;           // thread: shared with the thread until both let go
    posix::StderrRelay* relay = nullptr;  // process: what passes its stderr on to ours; owned
};

namespace posix {

// A new object owning fd; null (and fd closed) when out of memory.
Handle NewObject(ObjectKind kind, int fd);

// Closes fd, keeping errno as it was.
void CloseFd(int fd);
// Writes all of data to fd, through short writes and interruptions; false on
// any other failure.
bool WriteWhole(int fd, const void* data, std::size_t sizeBytes);

// UTF-16 -> UTF-8 and back for paths and names: strict (an unpaired surrogate
// or a bad byte is a failure, never a replacement, so that a name cannot turn
// into another one). Bounded by outBytes / outUnits with the terminator;
// false when it does not fit or is not valid.
bool WideToUtf8Strict(const char16_t* text, char* out, std::size_t outBytes);
bool Utf8ToWideStrict(const char* text, char16_t* out, std::size_t outUnits);
// The same into a malloc'ed buffer the caller frees; null on failure.
char* WideToUtf8Alloc(const char16_t* text);

// The private per-user folder for named objects, opened as a directory
// descriptor (close-on-exec) after its owner and mode were checked; -1 when it
// is missing and cannot be made, or is not ours alone.
int OpenPrivateFolder();
// A caller's object name as a file name in that folder: one path component,
// never "." or "..", no separator. false when the name cannot be one.
bool ObjectFileName(const char16_t* name, char* out, std::size_t outBytes);

// Reaps a child whose pidfd is ready, or (block false) only if it has ended.
// True when the process has been reaped (or is not ours to reap).
bool ReapChild(Object* process, bool block);
// Keeps a child that was still running when its handle was closed, so that a
// later sweep reaps it; takes over its pidfd.
void DeferReap(int pidfd);
void SweepDeferredReaps();

// Starts program (UTF-8) with argv (null-terminated, UTF-8) and the parent's
// environment; no descriptor above 2 is inherited. stdin and stdout are
// /dev/null; stderr too when quiet, else the parent's. On success fills pid
// and a close-on-exec pidfd.
// stderrFd, when not -1, becomes the child's stderr instead (quiet aside).
bool SpawnUtf8(const char* program, char* const* argv, bool quiet, pid_t* pid, int* pidfd, int stderrFd = -1);

// A pipe for a kept child's stderr, passed on to ours by a thread until
// StopStderrRelay; *childEnd is the end to give the child (the caller closes
// its copy once the child has it). Null, and *childEnd -1, when no pipe or
// thread could be had: the child then shares our stderr.
StderrRelay* StartStderrRelay(int* childEnd);
// Passes on what the child wrote before now, then closes the pipe, so that
// whatever still writes to it gets EPIPE.
void StopStderrRelay(StderrRelay* relay);
int PidfdOpen(pid_t pid);
bool PidfdKill(int pidfd);
// Kills the process group that child pid leads (every child starts one), so
// that what it started itself goes too. Only for a child the caller has pinned
// (an open pidfd, not yet reaped), whose id cannot have been taken over.
void KillGroupOf(pid_t pid);

// The calling thread's message queue, made on first use: the eventfd that
// PostQuit sets and nothing drains (a quit stays posted, as on Windows);
// -1 when no queue could be made.
int CurrentQuitFd();
// A Yes/No (or OK) box from a desktop dialog program, ended early when
// quitFd is set; the Windows answer value, 0 when none could be shown.
std::int32_t ShowDialog(const char16_t* text, const char16_t* caption, std::uint32_t style, int quitFd);

// Thread objects: the wait descriptor and the release of one reference.
int ThreadEndFd(const ThreadState* state);
void ReleaseThread(ThreadState* state);
void CloseThread(ThreadState* state);  // the handle's release: joins a thread that has ended
// Closes the calling thread's message queue now rather than at thread exit.
void RemoveCurrentQueue();

}  // namespace posix
}  // namespace velmidi::platform
