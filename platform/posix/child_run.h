#pragma once
// Running helper programs of the desktop (wmctrl, xdg-open) and starting
// programs the plug-in lets go of. Only platform/posix includes this header.

#include <sys/types.h>

#include <cstddef>

namespace velmidi::platform::posix {

// Every child of this platform starts here: posix_spawn of program (a full
// path) with argv and the parent's environment (no shell), default signal
// handling, and no descriptor above 2 inherited. stdin is /dev/null and
// stdout is stdoutFd, or /dev/null too when stdoutFd < 0; stderr is
// /dev/null when quiet, else stderrFd, or the parent's when stderrFd < 0.
// glibc reaps a child whose exec failed and reports the failure here.
bool SpawnProgram(const char* program, char* const* argv, bool quiet, int stdoutFd, pid_t* pid,
                  int stderrFd = -1);

// A program found in an absolute PATH entry (the current folder is never
// searched); false when it is not installed.
bool FindProgram(const char* name, char* out, std::size_t bytes);

// Runs program (a full path) with argv and collects what it writes to its
// standard output, at most maxBytes, into a malloc'ed, zero-terminated
// buffer the caller frees. Waits at most timeoutMs; a program still running
// then is killed. The child is always reaped. False when it could not be
// started, was killed, or did not exit with 0 (output is then null).
bool RunAndCapture(const char* program, char* const* argv, std::size_t maxBytes, int timeoutMs, char** output,
                   std::size_t* outputBytes);

// Starts program (a full path) with argv in a session of its own, detached:
// its parent is gone before this returns, so it is never left a zombie of
// ours, and it keeps running after we end. Nothing waits for it.
bool StartDetached(const char* program, char* const* argv);

}  // namespace velmidi::platform::posix
