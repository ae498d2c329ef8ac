// The glosses, in the order of the plug-in's table.
#include "host/setting_glosses.h"

namespace velmidi::host {
namespace {

// Holds the one table that FindGloss searches. Each row is filled by position, so its parts must
// stay in the order SettingGloss declares them: key, label, description, choices. The key has to
// be spelled exactly as the plug-in spells it, because the lookup compares case. The first part of
// a choice is the stored value as text, such as "-1" or "44100", and the second is the English for
// its label. An empty choices list means that no value of that setting has a gloss.
const std::vector<SettingGloss>& Glosses()
{
    // Built on the first call and kept until the program ends, so the pointers FindGloss hands out
    // stay good: the vector is const and never grows or moves its rows. C++ also makes this first
    // build happen once when several threads arrive together. Neighbouring string literals are
    // joined with nothing between them, so a piece that ends in the middle of a sentence needs its
    // trailing space: "with several " followed by "TimidiCP/TimidiS4" reads correctly only because
    // of it.
    static const std::vector<SettingGloss> glosses = {
        {"TimidiCPPath",
         "path of TimidiCP/TimidiS4",
         "Where TimidiCP.exe or TimidiS4.exe is; Timidi95.exe does not work. TimidiS4 sounds better than "
         "TimidiCP. Timidi95's installer puts TimidiS4.exe in the folder it installs to; TimidiCP.exe is not "
         "installed by it: put it by hand in the folder of TimidiS4.exe. TimidiCP.exe alone cannot play: it "
         "lacks the instrument data that Timidi95's installer puts in place.",
         {}},
        {"MultiportMode",
         "several ports",
         "How MIDI files that use several ports are played. 0: split into several MIDI files, with several "
         "TimidiCP/TimidiS4 running at once. 1: not split, one TimidiCP/TimidiS4. -1: decided by the "
         "program's "
         "file name, 0 for TimidiCP and 1 for TimidiS4. TimidiCP knows one port only, so 0 is more faithful "
         "with it; TimidiS4 knows several, so 1 is more faithful with it. With 0 a song on 4 ports, say, "
         "becomes 4 MIDI files played by 4 renderers at once and mixed (8 ports at most); that is an "
         "emulation, so 1 is advised with TimidiS4. Songs on one port are not affected.",
         {{"-1", "decide automatically"},
          {"0", "split, several renderers (for TimidiCP)"},
          {"1", "not split, one renderer (for TimidiS4)"}}},
        {"SkipSilence",
         "skip the leading silence",
         "When on, the silence before the first note is skipped, so a song that takes long to reach its "
         "first "
         "note sounds at once. Lyrics shown before the first note, and pictures or text that SysEx messages "
         "put on a synthesiser's display, are cut short by as much.",
         {}},
        {"SampleRate",
         "sample rate (TimidiS4)",
         "The rate used when the host asks for rate 0. A negative value ignores the rate the host asks for "
         "and "
         "plays at its absolute value. TimidiCP always plays at 44100 Hz and ignores this. TimidiS4 plays at "
         "44100 or 48000 Hz only here: it knows higher rates, but velmidi.mox goes up to 48000 Hz; unless "
         "requests are ignored, one above 48000 Hz gets 48000 Hz.",
         {{"44100", "44100 Hz"},
          {"48000", "48000 Hz"},
          {"-44100", "44100 Hz (the host's request ignored)"},
          {"-48000", "48000 Hz (the host's request ignored)"}}},
        {"ExecTimidiS4",
         "start TimidiS4",
         "Starts TimidiS4.exe from the folder of the TimidiCP/TimidiS4 path. TimidiS4's sound follows its "
         "settings dialog except the output tab: the rate follows 'sample rate (TimidiS4)', 44100 or 48000 "
         "Hz "
         "only, and the output is always stereo and 16-bit (velmidi.mox takes no 24-bit). Advised: reverb "
         "and "
         "chorus on, oversampling on, 256 voices, every synthesis and instrument option on. A change holds "
         "once TimidiS4 has been quit and the file opened again; with several running, the last one quit "
         "wins. "
         "TimidiCP's sound is set through 'start Timidi95'.",
         {}},
        {"ExecTimidi95",
         "start Timidi95",
         "Starts Timidi95.exe from the folder of the TimidiCP/TimidiS4 path. TimidiCP's sound follows "
         "Timidi95's settings dialog except the output tab: always 44100 Hz, stereo, 16-bit. TimidiCP's "
         "reverb and chorus are switched on in Timidi95's effect settings. A change holds once Timidi95 has "
         "been quit and the file opened again; with several running, the last one quit wins. TimidiS4's "
         "sound "
         "is set through 'start TimidiS4'.",
         {}},
        {"OpenTimidi95Folder",
         "open Timidi95's folder",
         "Opens the folder of the program named by the TimidiCP/TimidiS4 path, to read the documents that "
         "come "
         "with Timidi95.",
         {}},
        {"LoopCount",
         "loop count",
         "For MIDI files that mark a loop (game music): how many times the loop body plays. 0: no looping, "
         "the song plays as written. 1 or more: the body plays that many times in all. The loop is found by "
         "the markers \"loopStart\" and \"loopEnd\", by CC110 and CC111, by CC116 and CC117 (EMIDI/XMI), "
         "then by CC111 alone, in that order; with no end marked the body runs to the song's end. Songs "
         "without a loop are not affected.",
         {{"0", "no looping"},
          {"1", "once"},
          {"2", "2 times"},
          {"3", "3 times"},
          {"4", "4 times"},
          {"5", "5 times"},
          {"10", "10 times"}}},
        {"LoopFadeMs",
         "fade after the loops",
         "After the last pass the body plays on for this many milliseconds, fading to silence, and the song "
         "stops there. 0: it stops at the end of the last pass. No effect when the loop count is 0 or the "
         "song has no loop.",
         {{"0", "none"},
          {"1000", "1 s"},
          {"2000", "2 s"},
          {"3000", "3 s"},
          {"5000", "5 s"},
          {"10000", "10 s"}}},
    };
    // Returned by reference: a copy would die with the caller's expression and leave FindGloss
    // pointing into freed rows.
    return glosses;
}

}  // namespace

// Takes no section name, so the same text answers for whichever section the table was read from;
// ReadSettingsTable keeps only the first one. The literal lives as long as the program and is not
// to be freed.
const char* SectionGloss()
{
    return "General settings of velmidi.mox.";
}

// Matches the key exactly, so "SkipSilence" is found and "skipsilence" gives null. A key typed by
// a user should first go through Session::Entry, whose result carries the plug-in's own spelling.
// The pointer belongs to the static table and the caller must not delete it.
const SettingGloss* FindGloss(const std::string& key)
{
    // The loop variable must stay a reference, since the address of a row is returned. With a
    // std::string on one side, == compares the characters and not the pointers. Should a key stand
    // twice, the first row wins.
    for (const auto& gloss : Glosses())
        if (key == gloss.key) return &gloss;
    // A setting that a plug-in adds without a row here ends up at this null, so callers test for
    // it before reading a label.
    return nullptr;
}

}  // namespace velmidi::host
