// Wording of the lost-voices line.

#include "synth/voice_summary.h"

namespace velmidi::synth {
namespace {

// Builds one line from the two loss counters. Each counter that is not zero gets its own clause,
// with Count choosing the singular or plural wording; when both are zero the result is empty.
std::string Count(std::uint64_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string VoiceLossSummary(const VoiceLoss& lost, std::uint32_t polyphony)
{
    if (lost.stolen == 0 && lost.failed == 0) return std::string();
    std::string text = polyphony != 0 ? "the song needs more than " + Count(polyphony, "voice", "voices")
                                      : std::string("the song needs more voices");
    text += ": ";
    if (lost.stolen != 0)
        text += Count(lost.stolen, "voice was", "voices were") + " taken from sounding notes";
    // The joining word needs both clauses: stolen 2 and failed 1 read as 2 voices were taken from
    // sounding notes and 1 note got no voice.
    if (lost.stolen != 0 && lost.failed != 0) text += " and ";
    if (lost.failed != 0) text += Count(lost.failed, "note", "notes") + " got no voice";
    text += "; raise VELMIDI_POLYPHONY (velmidi render --polyphony), or polyphony= in velmidi-renderer.ini";
    return text;
}

}  // namespace velmidi::synth
