// The split path: every used port written to a temporary file of its own and
// played by a renderer of its own (or, in single mode, all ports in one file
// marked with port prefixes), then gathered into one decoder.
#include "common/text16.h"
#include "split/split.h"

namespace velmidi::split {

namespace {

// Where each port's renderer output starts. In single mode the one file holds
// every port, and its renderer starts at the song's first sounding note
// whichever port has it, so that note is the file's offset.
void SettleSingleModeOffset(const OpenContext& context, PortCensus& census)
{
    if (context.mode == PortMode::OneRenderer) census.slots[0].firstNoteMs = census.firstNoteMs;
}

bool KeepsSkipSilence(const OpenContext& context, const PortCensus& census, int slot)
{
    // Only the port holding the song's first note skips; the others get the
    // silence up to their own first note so that all ports stay in step.
    return context.settings->skipSilence != 0 &&
           (context.mode == PortMode::OneRenderer || slot == census.firstNotePort);
}

renderer::RenderSettings PortSettings(const OpenContext& context, const PortCensus& census, int slot)
{
    renderer::RenderSettings portSettings = *context.settings;
    if (!KeepsSkipSilence(context, census, slot)) portSettings.skipSilence = 0;
    return portSettings;
}

using PortDecoder = mox::Ref<renderer::VelmidiSinglePortDecoder>;

// Starts the port's renderer without waiting for it; null when it could not
// be started.
PortDecoder LaunchPort(const OpenContext& context, const PortCensus& census, int slot,
                       const char16_t* fileName)
{
    PortDecoder decoder(new (std::nothrow) renderer::VelmidiSinglePortDecoder());
    if (!decoder) return decoder;
    decoder->link.port = slot;
    if (context.diagnostics != nullptr) decoder->link.diagnostics = *context.diagnostics;
    // A split song that skips its silence counts every port's stream from its first note.
    if (context.settings->skipSilence != 0 && census.firstNoteMs != kNoNote)
        decoder->link.songOffsetMs = census.firstNoteMs;
    // Never launched, the decoder knows no song path and deletes nothing as it goes.
    if (decoder->StartLaunch(PortSettings(context, census, slot), fileName) == 0) decoder.Reset();
    return decoder;
}

// Waits for the port's renderer to answer and settles its format; false when
// it failed, with the decoder released (its renderer ended).
bool CollectPort(const OpenContext& context, const PortCensus& census, int slot, const char16_t* fileName,
                 PortDecoder& decoder)
{
    if (decoder->CollectLaunch(PortSettings(context, census, slot), context.requested, fileName,
                               census.slots[slot].firstNoteMs) != 0)
        return true;
    decoder.Reset();  // a failed launch sets no song path: the file is the caller's to delete
    return false;
}

// The song time of the last event a port's renderer plays for sure: its last
// channel message, which no renderer trims from the end of its file.
std::int32_t LastSoundingEventMs(const PortSlot& port)
{
    for (std::int32_t i = port.filled; i > 0; --i) {
        const sequence::SeqEvent* event = port.events[i - 1];
        if (sequence::IsChannelKind(event->kind)) return event->timeMs;
    }
    return 0;
}

void DropPortFile(const char16_t* name, platform::Handle& lock)
{
    platform::DeleteFile(name);
    if (lock != nullptr) platform::CloseHandle(lock);
    lock = nullptr;
}

// No folder for the port files: the system names none, or one too long to
// hold a whole per-port name.
bool UsableTemporaryFolder(const OpenContext& context, char16_t* folder)
{
    if (TemporaryFolder(folder, renderer::kPathUnits)) return true;
    char16_t line[renderer::kReportUnits];
    renderer::NewReportText(line)
        .Append(
            u"no temporary folder for the per-port files: the system names none, or one too long for their "
            u"names; set ")
        .Append(platform::TempFolderVariables())
        .Append(u" to a short folder of your own");
    ReportOpen(context, mox::DiagnosticKind::OpenFailed, -1, line);
    return false;
}

// A port whose file could not be written is left out; the host hears why.
void ReportUnwrittenPort(const OpenContext& context, const SplitPlan& plan, int slot, std::uint32_t errorCode)
{
    char16_t line[renderer::kReportUnits];
    common::Text16Builder text = renderer::NewReportText(line);
    text.Append(u"port ").AppendDecimal(slot).Append(u": its temporary file cannot be written in ");
    text.Append(plan.folder);
    if (errorCode != 0) {
        char16_t detail[renderer::kReportUnits] = {};
        platform::ErrorText(errorCode, detail, renderer::kReportUnits);
        text.Append(u" (").Append(detail).Append(u")");
    } else {
        text.Append(u" (out of memory, or no free name)");
    }
    if (platform::LimitReachedBy(errorCode) == platform::ResourceLimit::OpenFiles) {
        text.Append(u"; the port is left out: this process has reached its limit on open files");
    } else {
        text.Append(u"; the port is left out. Is the folder missing, read-only or full? ")
            .Append(platform::TempFolderVariables())
            .Append(u" chooses another");
    }
    ReportOpen(context, mox::DiagnosticKind::RendererLost, slot, line);
}

}  // namespace

void ReportOpen(const OpenContext& context, mox::DiagnosticKind kind, std::int32_t port, const char16_t* line)
{
    if (context.diagnostics != nullptr) {
        context.diagnostics->Report(kind, port, line);
    } else {
        renderer::Diagnostics().Report(kind, port, line);
    }
}

bool PlanSplit(const OpenContext& context, PortCensus& census, SplitPlan& plan)
{
    plan = SplitPlan{};
    if (!UsableTemporaryFolder(context, plan.folder)) return false;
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
    if (port.events == nullptr || port.filled == 0) return false;
    std::uint32_t errorCode = 0;
    if (WriteTempPortFile(plan.folder, slot, port.events, port.filled, context.mode == PortMode::OneRenderer,
                          name, platform::PerfCounter, lock, &errorCode))
        return true;
    ReportUnwrittenPort(context, plan, slot, errorCode);
    return false;
}

renderer::DecoderBase* OpenSplit(const OpenContext& context, PortCensus& census)
{
    SplitPlan plan;
    if (!PlanSplit(context, census, plan)) return nullptr;
    // What a host that died in the middle of a split song left behind goes
    // now; the files of decoders still open anywhere are locked and stay.
    RemoveAbandonedTempFiles(plan.folder);
    PortDecoder portDecoders[kPortCount];
    char16_t names[kPortCount][renderer::kPathUnits] = {};
    platform::Handle locks[kPortCount] = {};  // each file's lock, let go of only after its deletion
    // Launch: every port's file, and its renderer started at once, so that
    // their start-up (process, synth, SoundFont) overlaps.
    for (int k = 0; k < kPortCount; ++k) {
        if (!WritePortFile(context, census, plan, k, names[k], &locks[k])) continue;
        portDecoders[k] = LaunchPort(context, census, k, names[k]);
        if (!portDecoders[k]) DropPortFile(names[k], locks[k]);
    }
    // Collect: each renderer's answers in port order, each wait with its own
    // watchdog. A launched decoder deletes its file when it goes; a failed
    // port's goes now.
    for (int k = 0; k < kPortCount; ++k) {
        if (!portDecoders[k]) continue;
        if (!CollectPort(context, census, k, names[k], portDecoders[k])) {
            DropPortFile(names[k], locks[k]);
            continue;
        }
        portDecoders[k]->songFileLock.Reset(locks[k]);  // the decoder deletes the file, then lets go
        if (context.report != nullptr) {
            context.report->report.ports[k].played = 1;
            context.report->report.ports[k].lastEventMs = LastSoundingEventMs(census.slots[k]);
        }
    }
    FreeSplitPlan(census, plan);
    const bool skips = context.settings->skipSilence != 0 && census.firstNoteMs != kNoNote;
    renderer::VelmidiSinglePortDecoder* launched[kPortCount] = {};
    for (int k = 0; k < kPortCount; ++k)
        launched[k] = portDecoders[k].Detach();  // AssembleDecoders' from here
    return AssembleDecoders(launched, census.usedPortCount, context.duration, skips ? census.firstNoteMs : 0,
                            context.diagnostics);
}

}  // namespace velmidi::split
