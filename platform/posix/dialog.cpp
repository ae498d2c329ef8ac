// The prompt on a desktop: zenity or kdialog, started as a child (argv, no
// shell) when one is on PATH and a display is set. Without either the box
// fails to show (answer 0), which the watchdog counts as No.

#include <limits.h>
#include <poll.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/text16.h"
#include "platform/posix/child_run.h"
#include "platform/posix/object.h"

namespace velmidi::platform::posix {
namespace {

constexpr int kIdOk = 1;
constexpr std::uint32_t kButtonsMask = 0xF;  // MB_OK 0, MB_YESNO 4
constexpr int kIdTypePidfd = 3;              // P_PIDFD

bool HasDisplay()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && x11[0] != 0) || (wayland != nullptr && wayland[0] != 0);
}

// UTF-8 for a dialog: line ends become plain "\n". malloc'ed, or null.
char* DialogText(const char16_t* text, const char* prefix)
{
    std::size_t prefixBytes = std::strlen(prefix);
    std::size_t bytes = prefixBytes + common::U16Length(text) * 3 + 1;
    auto out = static_cast<char*>(std::malloc(bytes));
    if (out == nullptr) return nullptr;
    std::memcpy(out, prefix, prefixBytes);
    if (WideToAnsi(text != nullptr ? text : u"", out + prefixBytes, static_cast<int>(bytes - prefixBytes)) ==
        0) {
        std::free(out);
        return nullptr;
    }
    char* kept = out;
    for (const char* c = out; *c != 0; ++c) {
        if (*c != '\r') *kept++ = *c;
    }
    *kept = 0;
    return out;
}

// Waits for the dialog or a quit; the dialog's exit code, or -1 when it was
// ended from outside or did not exit normally. The child is always reaped.
int RunDialog(char* const* argv, int quitFd)
{
    pid_t pid;
    int pidfd;
    if (!SpawnUtf8(argv[0], argv, true, &pid, &pidfd)) return -1;
    pollfd fds[2] = {{pidfd, POLLIN, 0}, {quitFd, POLLIN, 0}};
    int ready;
    do ready = poll(fds, quitFd >= 0 ? 2 : 1, -1);
    while (ready < 0 && errno == EINTR);
    bool quit = ready < 0 || (fds[0].revents == 0 && fds[1].revents != 0);
    if (quit) PidfdKill(pidfd);
    siginfo_t info{};
    int result;
    do result = waitid(static_cast<idtype_t>(kIdTypePidfd), static_cast<id_t>(pidfd), &info, WEXITED);
    while (result < 0 && errno == EINTR);
    CloseFd(pidfd);
    if (quit || result < 0 || info.si_code != CLD_EXITED) return -1;
    return info.si_status;
}

}  // namespace

std::int32_t ShowDialog(const char16_t* text, const char16_t* caption, std::uint32_t style, int quitFd)
{
    std::uint32_t buttons = style & kButtonsMask;
    if ((buttons != 0 && buttons != kMbYesNo) || !HasDisplay()) return 0;
    char program[PATH_MAX];
    bool zenity = FindProgram("zenity", program, sizeof program);
    if (!zenity && !FindProgram("kdialog", program, sizeof program)) return 0;
    bool question = buttons == kMbYesNo;
    // zenity takes its texts joined to the option and plain (no markup).
    char* title = DialogText(caption, zenity ? "--title=" : "");
    char* body = DialogText(text, zenity ? "--text=" : "");
    int code = -1;
    if (title != nullptr && body != nullptr) {
        char kind[16];
        std::snprintf(kind, sizeof kind, "%s",
                      zenity ? (question ? "--question" : "--info") : (question ? "--yesno" : "--msgbox"));
        char noMarkup[] = "--no-markup";
        char titleOption[] = "--title";
        char* zenityArgv[] = {program, kind, noMarkup, title, body, nullptr};
        char* kdialogArgv[] = {program, titleOption, title, kind, body, nullptr};
        code = RunDialog(zenity ? zenityArgv : kdialogArgv, quitFd);
    }
    std::free(title);
    std::free(body);
    if (!question) return code == 0 || code == 1 ? kIdOk : 0;
    if (code == 0) return kIdYes;
    return code == 1 ? kIdNo : 0;
}

}  // namespace velmidi::platform::posix
