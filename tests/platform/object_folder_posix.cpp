// Named objects are files in $XDG_RUNTIME_DIR/velmidi: each test points the
// variable at a folder of its own.

#include <cstdlib>
#include <filesystem>

#include "platform_test_util.h"

namespace velmidi::platform::testing {
namespace {

std::filesystem::path gBase;
std::string gSavedRuntime;
bool gHadRuntime = false;

}  // namespace

std::filesystem::path UseFreshObjectFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    gHadRuntime = runtime != nullptr;
    gSavedRuntime = runtime != nullptr ? runtime : "";
    gBase = std::filesystem::temp_directory_path() / Utf8(UniqueName("velmidi_objects"));
    std::filesystem::create_directories(gBase);
    setenv("XDG_RUNTIME_DIR", gBase.c_str(), 1);
    return gBase / "velmidi";
}

void DropObjectFolder()
{
    if (gHadRuntime) {
        setenv("XDG_RUNTIME_DIR", gSavedRuntime.c_str(), 1);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
    std::error_code error;
    if (!gBase.empty()) std::filesystem::remove_all(gBase, error);
    gBase.clear();
}

}  // namespace velmidi::platform::testing
