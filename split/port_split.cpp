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

renderer::VelmidiSinglePortDecoder* LaunchPort(const OpenContext& context, const PortCensus& census, int slot,
                                               const char16_t* fileName)
{
    auto* decoder = new (std::nothrow) renderer::VelmidiSinglePortDecoder();
    if (decoder == nullptr) return nullptr;
    renderer::RenderSettings portSettings = *context.settings;
    if (!KeepsSkipSilence(context, census, slot)) portSettings.skipSilence = 0;
    if (decoder->Launch(portSettings, context.requested, fileName, census.slots[slot].firstNoteMs) == 0) {
        // Never launched, so the decoder knows no song path and deletes nothing.
        delete decoder;
        return nullptr;
    }
    return decoder;
}

}  // namespace

bool PreparePortFiles(const OpenContext& context, PortCensus& census, PortFiles& files)
{
    files = PortFiles{};
    char16_t folder[renderer::kPathUnits];
    if (!TemporaryFolder(folder, renderer::kPathUnits)) return false;
    CreatedEvents created;
    if (!BuildPortLists(context.events, context.eventCount, context.mode, census, created)) return false;
    SettleSingleModeOffset(context, census);
    ApplySilenceOffsets(census, context.settings->skipSilence);
    for (int k = 0; k < kPortCount; ++k) {
        const PortSlot& slot = census.slots[k];
        if (slot.events == nullptr || slot.count == 0) continue;
        files.written[k] =
            WriteTempPortFile(folder, k, slot.events, slot.count, context.mode == 1, files.names[k]);
    }
    FreePortLists(census);
    FreeCreatedEvents(created);
    return true;
}

mox::IMoxDecoder* OpenSplit(const OpenContext& context, PortCensus& census)
{
    PortFiles files;
    if (!PreparePortFiles(context, census, files)) return nullptr;
    renderer::VelmidiSinglePortDecoder* portDecoders[kPortCount] = {};
    for (int k = 0; k < kPortCount; ++k) {
        if (!files.written[k]) continue;
        portDecoders[k] = LaunchPort(context, census, k, files.names[k]);
        // A launched decoder deletes its file when it goes; a failed port's goes now.
        if (portDecoders[k] == nullptr) platform::DeleteFile(files.names[k]);
        files.written[k] = false;
    }
    const bool skips = context.settings->skipSilence != 0 && census.firstNoteMs != kNoNote;
    return AssembleDecoders(portDecoders, census.usedPortCount, context.duration,
                            skips ? census.firstNoteMs : 0);
}

}  // namespace velmidi::split
