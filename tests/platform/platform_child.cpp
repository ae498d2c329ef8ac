// A child for the process tests: reports what it was started with.
//   platform_child args <out> <arg>...   writes each arg, each ended by NUL
//   platform_child fds <out>             writes "<fd> <target>\n" per open descriptor
//   platform_child sleep                 sleeps until killed
//   platform_child exit <code>           exits with code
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

namespace {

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
    if (argc == 2 && std::strcmp(argv[1], "sleep") == 0) {
        std::this_thread::sleep_for(std::chrono::minutes(5));
        return 0;
    }
    return 99;
}
