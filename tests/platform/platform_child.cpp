// A child for the process tests: reports what it was started with.
//   platform_child args <out> <arg>...   writes each arg, each ended by NUL
//   platform_child fds <out>             writes "<fd> <target>\n" per open descriptor
//   platform_child sleep                 sleeps until killed
//   platform_child exit <code>           exits with code
//   platform_child siblings <go> <out>   once file go exists, writes how many
//                                        processes of this program its parent runs,
//                                        then waits for file go.leave to end
//   platform_child processors <out>      writes how many processors it may use
// Started under the name zenity or kdialog it plays a desktop dialog: writes
// its arguments to $VELMIDI_FAKE_DIALOG_OUT and exits with
// $VELMIDI_FAKE_DIALOG_EXIT, or sleeps until killed when that is "sleep".
// Its entry (child_entry_posix.cpp, child_entry_win32.cpp) hands it the
// arguments in UTF-8, on Windows from the UTF-16 command line.

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/platform.h"

namespace {

int WriteNumber(const char* out, std::uint32_t number)
{
    std::ofstream file(out);
    file << number;
    return file ? 0 : 2;
}

// Waits a minute at most for file path.
void WaitForFile(const std::string& path)
{
    for (int i = 0; i < 6000 && !std::filesystem::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Counts once the test has started every sibling, and stays until each has
// counted. The count appears under its name whole.
int WriteSiblings(const std::string& go, const std::string& out)
{
    WaitForFile(go);
    const std::string part = out + ".part";
    if (WriteNumber(part.c_str(), velmidi::platform::SiblingProcessCount()) != 0) return 2;
    std::error_code error;
    std::filesystem::rename(part, out, error);
    WaitForFile(go + ".leave");
    return error ? 2 : 0;
}

int WriteArgs(const char* out, int argc, char** argv)
{
    const std::string path = out;
    std::ofstream file(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary);
    for (int i = 3; i < argc; ++i)
        file.write(argv[i], static_cast<std::streamsize>(std::strlen(argv[i]) + 1));
    return file ? 0 : 2;
}

int WriteDescriptors(const char* out)
{
    std::ofstream file(out);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        file << entry.path().filename().string() << ' '
             << std::filesystem::read_symlink(entry.path(), error).string() << '\n';
    }
    return file && !error ? 0 : 2;
}

int FakeDialog(int argc, char** argv)
{
    const char* out = std::getenv("VELMIDI_FAKE_DIALOG_OUT");
    const char* exit = std::getenv("VELMIDI_FAKE_DIALOG_EXIT");
    if (out == nullptr || exit == nullptr) return 98;
    {
        std::ofstream file(out, std::ios::binary);
        for (int i = 1; i < argc; ++i)
            file.write(argv[i], static_cast<std::streamsize>(std::strlen(argv[i]) + 1));
    }
    if (std::strcmp(exit, "sleep") == 0) std::this_thread::sleep_for(std::chrono::minutes(5));
    return std::atoi(exit);
}

}  // namespace

int ChildMain(int argc, char** argv)
{
    std::string self = std::filesystem::path(argv[0]).filename().string();
    if (self == "zenity" || self == "kdialog") return FakeDialog(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "args") == 0) return WriteArgs(argv[2], argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "fds") == 0) return WriteDescriptors(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "exit") == 0) return std::atoi(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "siblings") == 0) return WriteSiblings(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "processors") == 0)
        return WriteNumber(argv[2], velmidi::platform::UsableProcessorCount());
    if (argc == 2 && std::strcmp(argv[1], "sleep") == 0) {
        std::this_thread::sleep_for(std::chrono::minutes(5));
        return 0;
    }
    return 99;
}
