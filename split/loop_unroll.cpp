// A looped song written out: the intro, the loop body once per pass with its
// times moved, each later pass opened by the channel state of the loop
// start, then the body once more for the fade, cut where the fade ends.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/heap.h"
#include "split/split.h"

namespace velmidi::split {
namespace {

using sequence::EventKind;
using sequence::SeqEvent;

constexpr int kChannels = 16;
constexpr int kControllers = 128;
constexpr std::int16_t kUnset = -1;
constexpr int kAllNotesOff = 123;

// Controllers that are steps of a sequence (data entry, parameter numbers),
// commands (channel mode) or the loop marks themselves: sending their last
// value again would do something else than set a state.
bool IsStateController(int controller)
{
    if (controller == 0 || controller == 32) return false;  // sent with the program
    if (controller == 6 || controller == 38 || (controller >= 96 && controller <= 101)) return false;
    if (controller == sequence::kLoopBeginController || controller == sequence::kLoopStartController ||
        controller == sequence::kEmidiLoopStartController || controller == sequence::kEmidiLoopEndController)
        return false;
    return controller < 120;
}

// What a synth holds after its reset, for a controller the body changes
// that nothing before the loop start set.
std::int16_t ControllerAfterReset(int controller)
{
    switch (controller) {
        case 7:
            return 100;  // volume
        case 8:          // balance
        case 10:
            return 64;  // pan
        case 11:
            return 127;  // expression
        default:
            return 0;
    }
}

struct ChannelState {
    std::int16_t controllers[kControllers];
    std::int16_t bank[2];  // controllers 0 and 32
    std::int16_t program;
    std::int32_t pitchBend;  // 14 bits; -1 unset
    std::int16_t pressure;
};

struct LoopState {
    ChannelState channels[kPortCount][kChannels];
    bool played[kPortCount][kChannels];  // the channels the written song sends anything on
};

void ClearState(LoopState& state)
{
    std::memset(state.played, 0, sizeof state.played);
    for (auto& port : state.channels) {
        for (ChannelState& c : port) {
            for (std::int16_t& v : c.controllers) v = kUnset;
            c.bank[0] = c.bank[1] = kUnset;
            c.program = kUnset;
            c.pitchBend = -1;
            c.pressure = kUnset;
        }
    }
}

// Applies a channel message to the state; before sets what it finds, in
// the body only what the intro left unset is noted, at its reset value.
void Track(LoopState& state, const SeqEvent& e, bool body)
{
    if (!sequence::IsChannelKind(e.kind)) return;
    const std::uint32_t m = e.message;
    ChannelState& c = state.channels[PortIndex(e.port)][m & 0x0F];
    state.played[PortIndex(e.port)][m & 0x0F] = true;
    const int d1 = static_cast<int>(m >> 8 & 0x7F);
    const int d2 = static_cast<int>(m >> 16 & 0x7F);
    switch (m & 0xF0) {
        case 0xB0:
            if (d1 == 0 || d1 == 32) {
                std::int16_t& bank = c.bank[d1 == 0 ? 0 : 1];
                if (!body || bank == kUnset) bank = static_cast<std::int16_t>(body ? 0 : d2);
            } else if (IsStateController(d1)) {
                std::int16_t& v = c.controllers[d1];
                if (!body || v == kUnset) v = body ? ControllerAfterReset(d1) : static_cast<std::int16_t>(d2);
            }
            break;
        case 0xC0:
            if (!body || c.program == kUnset) c.program = static_cast<std::int16_t>(body ? 0 : d1);
            break;
        case 0xD0:
            if (!body || c.pressure == kUnset) c.pressure = static_cast<std::int16_t>(body ? 0 : d1);
            break;
        case 0xE0:
            if (!body || c.pitchBend < 0) c.pitchBend = body ? 8192 : (d1 | d2 << 7);
            break;
        default:
            break;
    }
}

struct Writer {
    SeqEvent* events = nullptr;
    std::int32_t count = 0;
    std::int32_t capacity = 0;
    bool failed = false;

    SeqEvent* Next()
    {
        if (count == capacity) {
            const std::int32_t grown = capacity < 256 ? 256 : capacity * 2;
            auto* more =
                static_cast<SeqEvent*>(common::HeapReallocate(events, std::size_t(grown) * sizeof(SeqEvent)));
            if (more == nullptr) {
                failed = true;
                return nullptr;
            }
            events = more;
            capacity = grown;
        }
        SeqEvent* e = events + count++;
        std::memset(static_cast<void*>(e), 0, sizeof *e);
        return e;
    }
    // A copy that owns a block of its own, so the unrolled list frees what it holds.
    void Copy(const SeqEvent& from, std::int64_t timeMs)
    {
        SeqEvent* e = Next();
        if (e == nullptr) return;
        e->timeMs = static_cast<std::int32_t>(timeMs);
        e->port = from.port;
        if (sequence::OwnsSysEx(from.kind)) {
            e->SetSysEx(from.sysEx->data, from.sysEx->length, false);
        } else {
            e->message = from.message;
            e->kind = from.kind;
        }
    }
    void Short(std::uint8_t port, std::uint32_t packed, std::int64_t timeMs)
    {
        SeqEvent* e = Next();
        if (e == nullptr) return;
        e->timeMs = static_cast<std::int32_t>(timeMs);
        e->port = port;
        e->SetShortMessage(packed);
    }
};

std::uint32_t Pack(int status, int d1, int d2 = 0)
{
    return static_cast<std::uint32_t>(status | d1 << 8 | d2 << 16);
}

// The state of the loop start, sent again where a later pass begins.
void WriteState(Writer& w, const LoopState& state, std::int64_t timeMs)
{
    for (int p = 0; p < kPortCount; ++p) {
        for (int ch = 0; ch < kChannels; ++ch) {
            const ChannelState& c = state.channels[p][ch];
            const auto port = static_cast<std::uint8_t>(p);
            if (c.bank[0] != kUnset) w.Short(port, Pack(0xB0 | ch, 0, c.bank[0]), timeMs);
            if (c.bank[1] != kUnset) w.Short(port, Pack(0xB0 | ch, 32, c.bank[1]), timeMs);
            if (c.program != kUnset) w.Short(port, Pack(0xC0 | ch, c.program), timeMs);
            for (int k = 0; k < kControllers; ++k) {
                if (c.controllers[k] != kUnset) w.Short(port, Pack(0xB0 | ch, k, c.controllers[k]), timeMs);
            }
            if (c.pitchBend >= 0)
                w.Short(port, Pack(0xE0 | ch, c.pitchBend & 0x7F, c.pitchBend >> 7), timeMs);
            if (c.pressure != kUnset) w.Short(port, Pack(0xD0 | ch, c.pressure), timeMs);
        }
    }
}

bool IsRelease(const SeqEvent& e)
{
    return e.kind == EventKind::NoteOff;
}

}  // namespace

void FreeUnrolledSong(UnrolledSong& song)
{
    for (std::int32_t i = 0; i < song.count; ++i) song.events[i].Destroy();
    std::free(song.events);
    song = UnrolledSong{};
}

bool LoopPlan(const sequence::SmfSequence& seq, const renderer::RenderSettings& settings, LoopTimes& times)
{
    const sequence::SongLoop& loop = seq.loop;
    if (settings.loopCount <= 0 || loop.convention == sequence::LoopConvention::None) return false;
    const std::int64_t body = std::int64_t{loop.endMs} - loop.startMs;
    const std::int64_t passesEnd = loop.startMs + body * settings.loopCount;
    const std::int64_t fadeEnd = passesEnd + settings.loopFadeMs;
    // A song that would outgrow the clock plays as written.
    if (body <= 0 || fadeEnd > INT32_MAX) return false;
    times.fadeStartMs = static_cast<std::int32_t>(passesEnd);
    times.endMs = static_cast<std::int32_t>(fadeEnd);
    return true;
}

bool UnrollLoop(const sequence::SmfSequence& seq, const LoopTimes& times, UnrolledSong& out)
{
    out = UnrolledSong{};
    const sequence::SongLoop& loop = seq.loop;
    const SeqEvent* list = seq.events;
    auto* state = static_cast<LoopState*>(common::HeapAllocate(sizeof(LoopState)));
    if (state == nullptr) return false;
    ClearState(*state);
    Writer w;
    for (std::int32_t i = 0; i < loop.startIndex; ++i) {
        Track(*state, list[i], false);
        w.Copy(list[i], list[i].timeMs);
    }
    for (std::int32_t i = loop.startIndex; i < loop.endIndex; ++i) Track(*state, list[i], true);
    const std::int64_t body = std::int64_t{loop.endMs} - loop.startMs;
    for (std::int64_t shift = 0; loop.startMs + shift < times.endMs && !w.failed; shift += body) {
        if (shift > 0) WriteState(w, *state, loop.startMs + shift);
        for (std::int32_t i = loop.startIndex; i < loop.endIndex; ++i) {
            if (list[i].timeMs + shift >= times.endMs) break;
            w.Copy(list[i], list[i].timeMs + shift);
        }
        // A note released where the loop jumps back is released before the next pass.
        for (std::int32_t i = loop.endIndex; i < seq.eventCount && list[i].timeMs == loop.endMs; ++i) {
            if (IsRelease(list[i]) && list[i].timeMs + shift <= times.endMs)
                w.Copy(list[i], list[i].timeMs + shift);
        }
    }
    // Every channel the song plays is let go where it ends, so that each
    // renderer's stream reaches the length Open reports: without it a last
    // pass without a fade, or a port whose part rests at the end, would end
    // its stream with its last note.
    for (int p = 0; p < kPortCount; ++p) {
        for (int ch = 0; ch < kChannels; ++ch) {
            if (state->played[p][ch])
                w.Short(static_cast<std::uint8_t>(p), Pack(0xB0 | ch, kAllNotesOff), times.endMs);
        }
    }
    std::free(state);
    out.events = w.events;
    out.count = w.count;
    if (w.failed) {
        FreeUnrolledSong(out);
        return false;
    }
    return true;
}

}  // namespace velmidi::split
