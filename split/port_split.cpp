// The split path: every used port written to a temporary file of its own and
// played by a renderer of its own (or, in single mode, all ports in one file
// marked with port prefixes), then gathered into one decoder.
#include "split/split.h"

namespace velmidi::split {

namespace {

// Where each port's renderer output starts. In single mode the one file holds
// every port, and its renderer starts at the song's first sounding note
// whichever port has it, so that note is the file's offset.
void SettleSingleModeOffset(const OpenContext& context, PortCensus& census)
{
    if (context.mode == 1) census.slots[0].firstNoteMs = census.firstNoteMs;
}

bool KeepsSkipSilence(const OpenContext& context, const PortCensus& census, int slot)
{
    // Only the port holding the song's first note skips; the others get the
    // silence up to their own first note so that all ports stay in step.
    return context.settings->skipSilence != 0 && (context.mode == 1 || slot == census.firstNotePort);
}

renderer::RenderSettings PortSettings(const OpenContext& context, const PortCensus& census, int slot)
{
    renderer::RenderSettings portSettings = *context.settings;
    if (!KeepsSkipSilence(context, census, slot)) portSettings.skipSilence = 0;
    return portSettings;
}

// Starts the port's renderer without waiting for it; null when it could not
// be started.
renderer::VelmidiSinglePortDecoder* LaunchPort(const OpenContext& context, const PortCensus& census, int slot,
                                               const char16_t* fileName)
{
    auto* decoder = new (std::nothrow) renderer::VelmidiSinglePortDecoder();
    if (decoder == nullptr) return nullptr;
    if (decoder->StartLaunch(PortSettings(context, census, slot), fileName) == 0) {
        // Never launched, so the decoder knows no song path and deletes nothing.
        delete decoder;
        return nullptr;
    }
    return decoder;
}

// Waits for the port's renderer to answer and settles its format; false when
// it failed, with the decoder deleted (its renderer ended).
bool CollectPort(const OpenContext& context, const PortCensus& census, int slot, const char16_t* fileName,
                 renderer::VelmidiSinglePortDecoder* decoder)
{
    if (decoder->CollectLaunch(PortSettings(context, census, slot), context.requested, fileName,
                               census.slots[slot].firstNoteMs) != 0)
        return true;
    delete decoder;  // a failed launch sets no song path: the file is the caller's to delete
    return false;
}

void DropPortFile(const char16_t* name, platform::Handle& lock)
{
    platform::DeleteFile(name);
    if (lock != nullptr) platform::CloseHandle(lock);
    lock = nullptr;
}

}  // namespace

bool PlanSplit(const OpenContext& context, PortCensus& census, SplitPlan& plan)
{
    plan = SplitPlan{};
    if (!TemporaryFolder(plan.folder, renderer::kPathUnits)) return false;
    if (!BuildPortLists(context.events, context.eventCount, context.mode, census, plan.created)) return false;
    SettleSingleModeOffset(context, census);
    ApplySilenceOffsets(census, context.settings->skipSilence);
    return true;
}

void FreeSplitPlan(PortCensus& census, SplitPlan& plan)
{
    FreePortLists(census);
    FreeCreatedEvents(plan.created);
}

bool WritePortFile(const OpenContext& context, const PortCensus& census, const SplitPlan& plan, int slot,
                   char16_t* name, platform::Handle* lock)
{
    name[0] = 0;
    const PortSlot& port = census.slots[slot];
    if (port.events == nullptr || port.count == 0) return false;
    return WriteTempPortFile(plan.folder, slot, port.events, port.count, context.mode == 1, name,
                             platform::PerfCounter, lock);
}

mox::IMoxDecoder* OpenSplit(const OpenContext& context, PortCensus& census)
{
    SplitPlan plan;
    if (!PlanSplit(context, census, plan)) return nullptr;
    // What a host that died in the middle of a split song left behind goes
    // now; the files of decoders still open anywhere are locked and stay.
    RemoveAbandonedTempFiles(plan.folder);
    renderer::VelmidiSinglePortDecoder* portDecoders[kPortCount] = {};
    char16_t names[kPortCount][renderer::kPathUnits] = {};
    platform::Handle locks[kPortCount] = {};  // each file's lock, let go of only after its deletion
    // Launch: every port's file, and its renderer started at once, so that
    // their start-up (process, synth, SoundFont) overlaps.
    for (int k = 0; k < kPortCount; ++k) {
        if (!WritePortFile(context, census, plan, k, names[k], &locks[k])) continue;
        portDecoders[k] = LaunchPort(context, census, k, names[k]);
        if (portDecoders[k] == nullptr) DropPortFile(names[k], locks[k]);
    }
    // Collect: each renderer's answers in port order, each wait with its own
    // watchdog. A launched decoder deletes its file when it goes; a failed
    // port's goes now.
    for (int k = 0; k < kPortCount; ++k) {
        if (portDecoders[k] == nullptr) continue;
        if (!CollectPort(context, census, k, names[k], portDecoders[k])) {
            portDecoders[k] = nullptr;
            DropPortFile(names[k], locks[k]);
            continue;
        }
        portDecoders[k]->songFileLock = locks[k];  // the decoder deletes the file, then lets go
    }
    FreeSplitPlan(census, plan);
    const bool skips = context.settings->skipSilence != 0 && census.firstNoteMs != kNoNote;
    return AssembleDecoders(portDecoders, census.usedPortCount, context.duration,
                            skips ? census.firstNoteMs : 0);
}

}  // namespace velmidi::split
