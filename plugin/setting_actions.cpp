// The setting actions: start or activate TimidiS4 or Timidi95 from the
// renderer's folder, open that folder, or pass a changed value to the store.
#include "plugin/setting_actions.h"

#include "common/text16.h"
#include "platform/platform.h"
#include "plugin/renderer_window.h"
#include "plugin/settings_table.h"

namespace velmidi::plugin {

bool ReadRendererFolder(mox::IMoxConfig* store, char16_t (&folder)[kFolderUnits]) noexcept
{
    folder[0] = 0;
    store->GetStr(kGeneralSection, kKeyTimidiCPPath, folder, sizeof folder, u"");
    folder[kFolderUnits - 1] = 0;  // a store that filled the buffer whole still leaves a string
    char16_t* separator = const_cast<char16_t*>(common::U16FindLast(folder, platform::PathSeparator()));
    if (separator == nullptr) {
        folder[0] = 0;
        return false;
    }
    separator[1] = 0;
    return true;
}

StartOutcome StartOrActivate(mox::IMoxConfig* store, const char16_t* programName) noexcept
{
    char16_t targetPath[kFolderUnits];
    if (!ReadRendererFolder(store, targetPath)) return StartOutcome::NoFolder;
    common::Text16Builder(targetPath, kFolderUnits).Append(programName);

    platform::Window window = FindRendererWindow(targetPath);
    if (window == nullptr) {
        platform::ShellStart(targetPath);
        return StartOutcome::Started;
    }
    // The foreground may only be handed on by the thread that has the input,
    // so borrow the window's input state for the moment of the switch.
    std::uint32_t windowThread = 0;
    platform::WindowProcessId(window, &windowThread);
    const std::uint32_t ownThread = platform::CurrentThreadId();
    if (!platform::AttachThreadInput(ownThread, windowThread, true)) return StartOutcome::AttachFailed;
    platform::RestoreWindow(window);
    platform::SetForegroundWindow(window);
    platform::AttachThreadInput(ownThread, windowThread, false);
    return StartOutcome::Activated;
}

bool OpenRendererFolder(mox::IMoxConfig* store) noexcept
{
    char16_t folder[kFolderUnits];
    if (!ReadRendererFolder(store, folder)) return false;
    platform::ShellExplore(folder);
    return true;
}

std::int32_t ApplySettingTo(mox::IMoxConfig* store, const char16_t* section, const char16_t* key,
                            const char16_t* value) noexcept
{
    if (common::U16Equal(section, kGeneralSection)) {
        if (common::U16Equal(key, kKeyExecTimidiS4)) {
            StartOrActivate(store, u"TimidiS4.exe");
            return 0;
        }
        if (common::U16Equal(key, kKeyExecTimidi95)) {
            StartOrActivate(store, u"Timidi95.exe");
            return 0;
        }
        if (common::U16Equal(key, kKeyOpenTimidi95Folder)) {
            OpenRendererFolder(store);
            return 0;
        }
    }
    store->SetStr(section, key, value);
    return 2;
}

}  // namespace velmidi::plugin
