// The port census: one pass over the merged list that tells Open which ports
// a song uses, where it first sounds, and whether it resets the synth first.
#include "common/text16.h"
#include "split/split.h"

namespace velmidi::split {

using sequence::EventKind;
using sequence::SeqEvent;

namespace {

SysExMaker MakerOf(const SeqEvent& event)
{
    if (!sequence::OwnsSysEx(event.kind) || event.sysEx == nullptr || event.sysEx->length < 3) {
        return SysExMaker::Other;
    }
    switch (event.sysEx->data[1]) {
        case 0x41:
            return SysExMaker::Roland;
        case 0x43:
            return SysExMaker::Yamaha;
        default:
            return SysExMaker::Other;
    }
}

}  // namespace

PortCensus TakePortCensus(const SeqEvent* events, std::int32_t eventCount, PortMode mode)
{
    PortCensus census;
    bool noteSeen = false;
    for (std::int32_t i = 0; i < eventCount; ++i) {
        const SeqEvent& event = events[i];
        const int p = PortIndex(event.port);
        if (event.port >= kPortCount)
            census.foldedPorts[event.port / 64] |= std::uint64_t{1} << (event.port % 64);
        PortSlot& slot = census.slots[p];
        slot.eventCount += 1;
        if (event.kind == EventKind::NoteOn) {
            // A NoteOn kind already has a non-zero velocity; the check keeps the
            // census honest should a caller hand it unclassified bytes.
            if (((event.message >> 16) & 0xFF) != 0 && slot.firstNoteMs == kNoNote) {
                const auto timeMs = static_cast<std::uint32_t>(event.timeMs);
                slot.firstNoteMs = timeMs;
                if (timeMs < census.firstNoteMs) {
                    census.firstNoteMs = timeMs;
                    census.firstNotePort = p;
                }
            }
            noteSeen = true;
        } else if (!noteSeen && sequence::IsResetKind(event.kind)) {
            census.resetBeforeFirstNote = true;
        }
        // The maker is searched over the whole song, not only its lead-in.
        if (census.sysExMaker == SysExMaker::Other) census.sysExMaker = MakerOf(event);
    }
    for (PortSlot& slot : census.slots) {
        if (slot.eventCount != 0) {
            slot.used = true;
            census.usedPortCount += 1;
        }
    }
    if (mode == PortMode::OneRenderer) {
        // One renderer plays everything from slot 0; the used flags and each
        // port's first note stay, since the port resets and offsets need them.
        for (PortSlot& slot : census.slots) slot.eventCount = 0;
        census.slots[0].eventCount = eventCount;
        census.usedPortCount = 1;
    }
    return census;
}

bool HasFoldedPorts(const PortCensus& census)
{
    return (census.foldedPorts[0] | census.foldedPorts[1] | census.foldedPorts[2] | census.foldedPorts[3]) !=
           0;
}

bool DescribeFoldedPorts(const PortCensus& census, char16_t* line)
{
    common::Text16Builder text = renderer::NewReportText(line);
    int total = 0;
    for (int port = kPortCount; port < 256; ++port) total += IsFoldedPort(census, port) ? 1 : 0;
    if (total == 0) return false;
    text.Append(total == 1 ? u"port " : u"ports ");
    int told = 0;
    for (int port = kPortCount; port < 256; ++port) {
        if (!IsFoldedPort(census, port)) continue;
        if (told > 0) text.Append(told == total - 1 ? u" and " : u", ");
        text.AppendDecimal(port);
        ++told;
    }
    text.Append(total == 1 ? u" is" : u" are").Append(u" played on port 0's channels");
    return true;
}

bool TakesDirectPath(const PortCensus& census, PortMode mode)
{
    return census.resetBeforeFirstNote && (census.usedPortCount <= 1 || mode == PortMode::OneRenderer);
}

}  // namespace velmidi::split
