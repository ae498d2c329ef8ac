// The shared test songs.
#include "support/test_songs.h"

namespace velmidi::testing {

Bytes OneNoteSong()
{
    // With no Tempo event the default 120 bpm holds, so 480 ticks last 500 ms and the note ends at
    // tick 1440, 1500 ms.
    return SmfBuilder(0, 480)
        .Track({Delta(0), SysEx(GmSystemOnMessage()), Delta(480), NoteOn(0, 60, 100), Delta(960),
                NoteOff(0, 60), Delta(0), EndOfTrack()})
        .Build();
}

Bytes LoudChordSong()
{
    SmfBuilder smf(1, 480);
    for (std::uint8_t port = 0; port < 4; ++port) {
        Bytes track = Concat({Delta(0), Port(port)});
        for (std::uint8_t channel = 0; channel < 4; ++channel) {
            track = Concat({track, Delta(0), Control(channel, 7, 127)});
            // Keys run from 40 to 75 on channel 0 and from 43 to 78 on channel 3, so none repeats
            // within a chord.
            for (std::uint8_t k = 0; k < 8; ++k)
                track = Concat({track, Delta(0), NoteOn(channel, 40 + 5 * k + channel, 127)});
        }
        smf.Track(Concat({track, Delta(240), NoteOff(0, 40), Delta(0), EndOfTrack()}));
    }
    return smf.Build();
}

Bytes TwoPortSong()
{
    // Delta times count within their own track, so the second track's 480 runs from the song's
    // start.
    return SmfBuilder(1, 480)
        .Track({Delta(0), Port(0), Delta(0), NoteOn(0, 60, 100), Delta(960), NoteOff(0, 60), Delta(0),
                EndOfTrack()})
        .Track({Delta(0), Port(1), Delta(480), NoteOn(1, 64, 100), Delta(960), NoteOff(1, 64), Delta(0),
                EndOfTrack()})
        .Build();
}

Bytes ScaleSong()
{
    Bytes track = Concat({Delta(0), SysEx(GsResetMessage())});
    // Sixteen steps of 240 ticks make 3840 ticks, 4 s, with keys rising from 48 to 93.
    for (std::uint8_t step = 0; step < 16; ++step) {
        const auto key = static_cast<std::uint8_t>(48 + 3 * step);
        track = Concat({track, Delta(0), NoteOn(0, key, 100), Delta(240), NoteOff(0, key)});
    }
    return SmfBuilder(0, 480).Track(Concat({track, Delta(0), EndOfTrack()})).Build();
}

Bytes NotesFor(int seconds)
{
    Bytes track;
    // Keys cycle through 60 to 71; zero seconds leaves only the End of Track.
    for (int k = 0; k < seconds * 2; ++k)
        track = Concat({track, Delta(0), NoteOn(0, 60 + k % 12, 100), Delta(480), NoteOff(0, 60 + k % 12)});
    return SmfBuilder(1, 480).Track(Concat({track, Delta(0), EndOfTrack()})).Build();
}

Bytes LeadInSong(std::uint32_t leadInMs, bool reset, int ports)
{
    SmfBuilder smf(1, 480);
    // Multiplying first keeps lead-ins that are not whole half seconds: 750 ms gives 720 ticks.
    const std::uint32_t leadInTicks = leadInMs * 480 / 500;
    for (int port = 0; port < ports; ++port) {
        const auto p = static_cast<std::uint8_t>(port);
        // The delta belongs to the SysEx, so both go together when there is no reset.
        const Bytes start = reset && port == 0 ? Concat({Delta(0), SysEx(GmSystemOnMessage())}) : Bytes{};
        // The port number doubles as the channel, so ports must stay within 16.
        smf.Track(Concat({Delta(0), Port(p), start, Delta(leadInTicks), NoteOn(p, 60, 100), Delta(480),
                          NoteOff(p, 60), Delta(0), EndOfTrack()}));
    }
    return smf.Build();
}

}  // namespace velmidi::testing
