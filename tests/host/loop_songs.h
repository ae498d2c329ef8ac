#pragma once
// Game songs that mark a loop, one per way of marking it: a 2 s intro and a
// 2 s body (2.0 s to 4.0 s), one port, the GM reset first so that Open takes
// the direct path.
#include "integration/timed_song.h"

namespace velmidi::testing {

enum class LoopMarking { Markers, Cc110Cc111, Emidi, Cc111, None };

inline Bytes LoopedGameSong(LoopMarking marking)
{
    std::vector<TimedEvent> events = {{0, SysEx(GmSystemOnMessage())},
                                      {0, Program(0, 16)},
                                      {500, NoteOn(0, 60, 100)},
                                      {1500, NoteOff(0, 60)}};
    const auto mark = [&](std::uint32_t ms, bool start) {
        switch (marking) {
            case LoopMarking::Markers:
                events.push_back({ms, Text(0x06, start ? "loopStart" : "loopEnd")});
                break;
            case LoopMarking::Cc110Cc111:
                events.push_back({ms, Control(0, start ? 110 : 111, 0)});
                break;
            case LoopMarking::Emidi:
                events.push_back({ms, Control(0, start ? 116 : 117, 0)});
                break;
            case LoopMarking::Cc111:
                if (start) events.push_back({ms, Control(0, 111, 0)});
                break;
            case LoopMarking::None:
                break;
        }
    };
    mark(2000, true);
    events.push_back({2200, NoteOn(0, 64, 90)});
    events.push_back({2800, NoteOff(0, 64)});
    events.push_back({3000, NoteOn(0, 67, 80)});
    events.push_back({3400, NoteOff(0, 67)});
    events.push_back({4000, Control(0, 7, 100)});  // where a loop marked by CC111 alone ends: the song's end
    mark(4000, false);
    if (marking != LoopMarking::Cc111) {
        // After the loop's end: heard only when the song is not looped.
        events.push_back({4200, NoteOn(0, 72, 100)});
        events.push_back({4600, NoteOff(0, 72)});
    }
    return SongOf({PortTrack(0, events)});
}

}  // namespace velmidi::testing
