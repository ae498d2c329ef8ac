// The Windows stage's songs, from the SMF builder's pieces.

#include "windows/test_songs.h"

namespace velmidi::testing {

Bytes OnePortWithReset()
{
    // With 96 ticks to a quarter of half a second, the note starts at 0.5 s, lasts 192 ticks or
    // one second, and ends the song at 1.5 s.
    return SmfBuilder(0, 96)
        .Track({Delta(0), Tempo(500000), Delta(0), SysEx(GmSystemOnMessage()), Delta(0), Program(0, 0),
                Delta(96), NoteOn(0, 60, 100), Delta(192), NoteOff(0, 60), Delta(0), EndOfTrack()})
        .Build();
}

Bytes ThreePorts()
{
    SmfBuilder smf(1, 96);
    smf.Track({Delta(0), Tempo(500000), Delta(0), EndOfTrack()});
    for (std::uint8_t port = 0; port < 3; ++port) {
        // Keys 60, 64 and 68, each on the channel with its port's number, so the ports differ in
        // pitch as well. The notes sound from 0.25 s to 1.25 s.
        const auto key = static_cast<std::uint8_t>(60 + 4 * port);
        smf.Track({Delta(0), Port(port), Delta(48), NoteOn(port, key, 100), Delta(192), NoteOff(port, key),
                   Delta(0), EndOfTrack()});
    }
    return smf.Build();
}

}  // namespace velmidi::testing
