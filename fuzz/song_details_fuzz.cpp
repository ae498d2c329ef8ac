// Gathers the details of arbitrary songs that load and merge, and checks what
// a host relies on in them; any broken promise aborts.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "sequence/sequence.h"

namespace {

using namespace velmidi::sequence;

// Aborts on the first broken promise, so later checks can build on earlier ones, such as reading
// an entry only after its count has been required.
void Require(bool ok, const char* what)
{
    if (ok) return;
    std::fprintf(stderr, "song details broken: %s\n", what);
    std::abort();
}

// Every text a host copies lies inside the bytes it handed in.
void RequireInside(const std::uint8_t* text, std::uint32_t length, const std::uint8_t* data, std::size_t size)
{
    // The pointer is compared only for a text that has bytes, so an empty one may carry any
    // pointer.
    Require(length == 0 || (text >= data && text + length <= data + size), "text outside the file");
}

void CheckLists(const SongDetailLists& d, const SmfSequence& seq, const std::uint8_t* data, std::size_t size)
{
    // The count is tested before entry 0 is read; a song must have at least one tempo entry, and
    // it starts at tick 0.
    Require(d.tempoChangeCount >= 1 && d.tempoChanges[0].tick == 0, "tempo map without its start");
    // Ticks must rise strictly, so no tick has two tempos, while times may repeat: ticks 0, 1 both
    // at 0 ms pass, ticks 0, 480, 480 fail.
    for (std::int32_t i = 1; i < d.tempoChangeCount; ++i)
        Require(d.tempoChanges[i].tick > d.tempoChanges[i - 1].tick &&
                    d.tempoChanges[i].timeMs >= d.tempoChanges[i - 1].timeMs,
                "tempo changes out of order");
    for (std::int32_t i = 0; i < d.timeSignatureCount; ++i)
        Require(d.timeSignatures[i].timeMs >= 0 &&
                    (i == 0 || d.timeSignatures[i].tick >= d.timeSignatures[i - 1].tick),
                "time signatures out of order");
    for (std::int32_t i = 0; i < d.trackNameCount; ++i) {
        const TrackName& n = d.trackNames[i];
        Require(n.track >= 0 && n.track < seq.trackCount && n.length > 0, "track name");
        // Strictly rising track numbers rule out duplicates without a set; tracks without a name
        // are simply skipped, so 0, 2, 5 passes.
        Require(i == 0 || n.track > d.trackNames[i - 1].track, "two names for one track");
        RequireInside(n.text, n.length, data, size);
    }
    for (std::int32_t i = 0; i < d.programCount; ++i) {
        const ProgramUse& p = d.programs[i];
        Require(p.channel < 16 && p.program < 128 && p.bankMsb < 128 && p.bankLsb < 128,
                "program out of range");
        Require(i == 0 || p.timeMs >= d.programs[i - 1].timeMs, "programs out of order");
    }
    // Compares two truth values, so it fails both ways: words with no source, and a source with no
    // words.
    Require((d.lyricSource == LyricSource::None) == (d.lyricCount == 0), "words without their source");
    for (std::int32_t i = 0; i < d.lyricCount; ++i) {
        const Syllable& s = d.lyrics[i];
        Require(s.timeMs >= 0 && s.length > 0 && s.track >= 0 && s.track < seq.trackCount, "syllable");
        // Order is judged by tick, and syllables may share one.
        Require(i == 0 || s.tick >= d.lyrics[i - 1].tick, "words out of order");
        Require(s.breakBefore != LyricBreak::Header || d.lyricSource == LyricSource::KaraokeWords,
                "a header outside a karaoke file");
        RequireInside(s.text, s.length, data, size);
    }
    // Counts the note-ons again from the merged list, by kind rather than by message, as an
    // independent check of noteCount.
    std::uint32_t notes = 0;
    for (std::int32_t i = 0; i < seq.eventCount; ++i)
        notes += seq.events[i].kind == EventKind::NoteOn ? 1 : 0;
    Require(d.noteCount == notes, "note count");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > UINT32_MAX) return 0;
    SmfSequence seq;
    if (!seq.Load(data, static_cast<std::uint32_t>(size))) return 0;
    // Load may refuse arbitrary bytes, which is an ordinary result, but once it accepts them,
    // merging and gathering must both succeed.
    Require(seq.MergeTracks(), "a loaded song does not merge");
    SongDetailLists details;
    Require(GatherSongDetails(seq, details), "a merged song has no details");
    CheckLists(details, seq, data, size);
    // Freed only after CheckLists, which still reads the lists.
    FreeSongDetails(details);
    return 0;
}
