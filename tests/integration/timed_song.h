#pragma once
// Small songs for the end-to-end tests, written in milliseconds: 1000 ticks
// per quarter at 1000000 us per quarter, so that one tick is one ms.

#include <cstdint>
#include <vector>

#include "support/smf_builder.h"

namespace velmidi::testing {

struct TimedEvent {
    std::uint32_t ms;
    Bytes bytes;
};

inline Bytes PortTrack(std::uint8_t port, std::vector<TimedEvent> events)
{
    Bytes track = Concat({Delta(0), Port(port)});
    std::uint32_t now = 0;
    for (const TimedEvent& e : events) {
        track = Concat({track, Delta(e.ms - now), e.bytes});
        now = e.ms;
    }
    return Concat({track, Delta(0), EndOfTrack()});
}

inline Bytes SongOf(const std::vector<Bytes>& tracks)
{
    SmfBuilder smf(1, 1000);
    smf.Track({Delta(0), Tempo(1000000), Delta(0), EndOfTrack()});
    for (const Bytes& track : tracks) smf.Track(track);
    return smf.Build();
}

// An organ note (square wave, short release) on channel 0 of the port.
inline std::vector<TimedEvent> OrganNote(std::uint32_t onMs, std::uint32_t offMs, std::uint8_t key = 60)
{
    return {{0, Program(0, 16)}, {onMs, NoteOn(0, key, 100)}, {offMs, NoteOff(0, key)}};
}

}  // namespace velmidi::testing
