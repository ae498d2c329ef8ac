// The window test: which window of a running renderer-package program is the
// one the user means.
#include "plugin/renderer_window.h"

#include "common/text16.h"

namespace velmidi::plugin {

namespace {

constexpr int kImageUnits = 260;
constexpr int kTitleUnits = 256;
constexpr int kBaseNameUnits = 260;

// The program's file name up to its last dot ("Timidi95"); false when the
// path has no separator or the name no dot.
bool ProgramBaseName(const char16_t* path, char16_t* baseName)
{
    const char16_t* separator = common::U16FindLast(path, platform::PathSeparator());
    if (separator == nullptr) return false;
    common::U16CopyCut(baseName, kBaseNameUnits, separator + 1);
    char16_t* dot = const_cast<char16_t*>(common::U16FindLast(baseName, u'.'));
    if (dot == nullptr) return false;
    *dot = 0;
    return true;
}

// True when window belongs to a process whose executable is targetPath.
bool RunsTarget(platform::Window window, const RendererWindowSearch& search)
{
    const std::uint32_t processId = platform::WindowProcessId(window, nullptr);
    if (processId == 0) return false;
    platform::Handle process = platform::OpenProcessForQuery(processId);
    if (process == nullptr) return false;
    char16_t image[kImageUnits] = {};
    platform::QueryProcessImage(search.getModuleFileNameEx, process, image, kImageUnits);
    platform::CloseHandle(process);
    return platform::PathEqual(image, search.targetPath);
}

}  // namespace

bool RendererWindowTest(platform::Window window, void* context)
{
    auto& search = *static_cast<RendererWindowSearch*>(context);
    // Without a way to read process images no window can be matched: stop at
    // once so that the program is started anew.
    if (search.getModuleFileNameEx == nullptr) return false;
    if (!RunsTarget(window, search)) return true;
    search.found = window;

    char16_t baseName[kBaseNameUnits] = {};
    if (!ProgramBaseName(search.targetPath, baseName)) return true;
    char16_t title[kTitleUnits] = {};
    platform::WindowTitle(window, title, kTitleUnits);
    if (common::U16Contains(title, baseName)) return false;
    common::U16ToLowerAscii(title);
    return !common::U16Contains(title, u".mid");
}

platform::Window FindRendererWindow(const char16_t* targetPath)
{
    RendererWindowSearch search{nullptr, targetPath, platform::LoadImageQuery()};
    platform::EnumTopLevelWindows(RendererWindowTest, &search);
    if (search.getModuleFileNameEx != nullptr) platform::FreeImageQuery(search.getModuleFileNameEx);
    return search.found;
}

}  // namespace velmidi::plugin
