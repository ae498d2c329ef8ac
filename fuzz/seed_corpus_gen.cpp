// Writes the fuzzer's seed corpus: small songs that reach every loader and
// merge path (containers, running status, SysEx, ports, tempo, loop start).
// Usage: smf_seed_corpus <folder>

#include <cstdio>
#include <string>

#include "support/smf_builder.h"

using namespace velmidi::testing;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const Bytes gs = GsResetMessage(0x10);
    // The tempo doubles at tick 96, in a track without notes, so the merge has to carry it over to
    // the others. Data(60, 0) has no status byte: it repeats the Note On before it, and with
    // velocity 0 that ends the note. Another channel message put between the two would change its
    // meaning.
    const Bytes song1 =
        SmfBuilder(1, 96)
            .Track({Delta(0), Tempo(500000), Delta(96), Tempo(250000), Delta(0), EndOfTrack()})
            .Track({Delta(0), Port(1), Delta(0), SysEx(gs), Delta(0), Program(0, 5), Delta(0),
                    Control(0, 111, 0), Delta(0), NoteOn(0, 60, 100), Delta(48), Data(60, 0), Delta(0),
                    EndOfTrack()})
            .Track({Delta(10), Escape(GmSystemOnMessage()), Delta(5), NoteOn(9, 36, 90), Delta(5),
                    NoteOff(9, 36), Delta(0), Text(0x05, "la"), Delta(0), EndOfTrack()})
            .Build();
    // Everything sits in one track, including a second SysEx given byte by byte. The pitch bend
    // value 0x2000 is the centre position.
    const Bytes song0 =
        SmfBuilder(0, 480)
            .Track({Delta(0), SysEx(XgSystemOnMessage()), Delta(0), Control(0, 7, 100), Delta(0),
                    NoteOn(0, 64, 80), Delta(480), PitchBend(0, 0x2000), Delta(0), NoteOff(0, 64), Delta(0),
                    SysEx({0xF0, 0x43, 0x10, 0x4C, 0x07, 0x00, 0x00, 0xF7}), Delta(0), EndOfTrack()})
            .Build();
    // The raw SysEx announces 3 bytes but brings 2, so the delta behind it is swallowed as the
    // third. The tempo event has 4 data bytes where 3 are usual, the header counts 3 tracks though
    // only 2 follow, and an unknown chunk lies between them. 0x0FFFFFFF is the largest delta four
    // bytes can hold, and in the last event a byte with its high bit set stands where a note
    // number belongs.
    const Bytes broken = SmfBuilder(2, 96)
                             .TrackCount(3)
                             .Track({Delta(0), NoteOn(0, 60, 1), Delta(0), Raw({0xF0, 0x03, 0x01, 0x02}),
                                     Delta(0), Meta(0x51, {1, 2, 3, 4})})
                             .Chunk("XFIH", {1, 2, 3})
                             .Track({Delta(0x0FFFFFFF), NoteOn(1, 62, 1), Delta(3), Raw({0x90, 0x80})})
                             .Build();
    // Both containers wrap songs that are also written plain, so those seeds differ from their
    // plain versions only in the wrapper.
    const struct {
        const char* name;
        Bytes bytes;
    } seeds[] = {
        {"format1_three_tracks.mid", song1},
        {"format0_sysex.mid", song0},
        {"damaged_tracks.mid", broken},
        {"riff_rmid.mid", WrapRiff(song0)},
        {"header128.mid", WrapHeader128(song1, 0x20)},
    };
    for (const auto& s : seeds) {
        std::string path = std::string(argv[1]) + "/" + s.name;
        // The first failure ends the run with 1 and leaves the seeds already written in place;
        // wrong arguments give 2.
        if (!WriteBytes(path, s.bytes)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
