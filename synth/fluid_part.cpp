// One FluidSynth synth: made from the engine's options, fed channel and
// system-exclusive messages at once or queued for a span.

#include "synth/fluid_part.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <system_error>

namespace velmidi::synth {
namespace {

using sequence::EventKind;

// The largest 14-bit volume, 127 << 7 | 127. SetMasterVolume divides by it, so a full volume
// leaves the gain at baseGain_.
constexpr double kFullMasterVolume = 16383.0;
constexpr double kMaxFluidGain = 10.0;  // synth.gain's upper bound

bool Fail(std::string* error, const std::string& reason)
{
    *error = reason;
    return false;
}

// value, within the range FluidSynth gives the integer setting name.
void SetClamped(fluid_settings_t* settings, const char* name, std::uint32_t value)
{
    // Start values, so that both bounds hold something usable should the range query leave them
    // unwritten.
    int low = 1;
    int high = static_cast<int>(kFluidMaxPolyphony);
    fluid_settings_getint_range(settings, name, &low, &high);
    // The upper bound is applied while the value is still unsigned, so a huge count cannot turn
    // negative in the cast; the lower bound then lifts a 0. With a range of 1 to 256, 1000 becomes
    // 256 and 0 becomes 1.
    const auto n = static_cast<int>(std::min<std::uint32_t>(value, static_cast<std::uint32_t>(high)));
    fluid_settings_setint(settings, name, std::max(n, low));
}

// Each line's SoundFont in turn: FluidSynth puts the one loaded last on top of its stack.
bool LoadSoundFonts(fluid_synth_t* synth, const std::string& lines, std::string* error,
                    std::string* failedSoundFont)
{
    std::istringstream list(lines);
    for (std::string font; std::getline(list, font);) {
        // Blank lines are passed over, so a list with no name in it loads nothing and still
        // succeeds.
        if (font.empty()) continue;
        // Stored before the font is tried, so either failure below leaves its name here; it is
        // cleared once the whole list has loaded.
        if (failedSoundFont != nullptr) *failedSoundFont = font;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(font, ec))
            return Fail(error, "the SoundFont '" + font + "' does not exist");
        if (fluid_synth_sfload(synth, font.c_str(), 1) == FLUID_FAILED)
            return Fail(error, "the SoundFont '" + font + "' could not be loaded");
    }
    if (failedSoundFont != nullptr) failedSoundFont->clear();
    return true;
}

}  // namespace

FluidPart::~FluidPart()
{
    // The synth was built on the settings, so it must go first. Either pointer is null when Make
    // never ran or failed early.
    if (synth_) delete_fluid_synth(synth_);
    if (settings_) delete_fluid_settings(settings_);
}

// Run this once per part, before any other call: it assigns settings_ and synth_ without freeing
// earlier ones, and the other methods use synth_ unchecked. After a failure, whatever was already
// made stays with the part until the destructor frees it.
bool FluidPart::Make(const FluidOptions& options, std::uint32_t channelCount, std::uint32_t threads,
                     std::string* error, std::string* failedSoundFont)
{
    channelCount_ = channelCount;
    settings_ = new_fluid_settings();
    if (!settings_) return Fail(error, "FluidSynth could not make its settings");
    double ownGain = 0.2;
    fluid_settings_getnum_default(settings_, "synth.gain", &ownGain);
    // Decibels become a factor on the library's default gain: with a default of 0.2, +20 dB gives
    // 2.0, while +40 dB would give 20 and is held at 10.
    fluid_settings_setnum(settings_, "synth.gain",
                          std::min(kMaxFluidGain, ownGain * std::pow(10.0, options.gainDb / 20)));
    if (options.reverb) fluid_settings_setint(settings_, "synth.reverb.active", *options.reverb ? 1 : 0);
    if (options.chorus) fluid_settings_setint(settings_, "synth.chorus.active", *options.chorus ? 1 : 0);
    fluid_settings_setnum(settings_, "synth.sample-rate", options.sampleRate);
    fluid_settings_setint(settings_, "synth.midi-channels", static_cast<int>(channelCount_));
    // One thread drives each synth, so FluidSynth's own locking is not needed.
    fluid_settings_setint(settings_, "synth.threadsafe-api", 0);
    fluid_settings_setint(settings_, "synth.dynamic-sample-loading", options.dynamicSampleLoading ? 1 : 0);
    SetClamped(settings_, "synth.polyphony", FluidPolyphony(options.polyphony, channelCount_));
    // FluidSynth shares the voices of each render call among this many
    // threads (the caller's and threads - 1 helpers). Its helpers would ask
    // for real-time priority, which an offline renderer running as a
    // privileged user must not take from the player and the machine.
    SetClamped(settings_, "synth.cpu-cores", threads);
    fluid_settings_setint(settings_, "audio.realtime-prio", 0);
    // The synth takes its channel count and other fixed sizes from the settings as it is created,
    // so those have to be in place before this call.
    synth_ = new_fluid_synth(settings_);
    if (!synth_) return Fail(error, "FluidSynth could not make a synthesiser");
    if (!LoadSoundFonts(synth_, options.soundFont, error, failedSoundFont)) return false;
    double gain = 0.2;
    // Read back instead of reusing the product above, so baseGain_ is the value the settings
    // really hold. Master volumes scale it and resets return to it.
    fluid_settings_getnum(settings_, "synth.gain", &gain);
    baseGain_ = gain;
    // Follows the SoundFonts because its program changes need presets to choose from.
    MarkDrumChannels();
    return true;
}

// The channel comes from ch, which can run past 16 when one synth plays several ports; the low
// four bits of status are ignored. System messages (0xF0 and up) fall through to the default and
// do nothing.
void FluidPart::ShortMessage(int ch, std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
{
    switch (status & 0xF0) {
        case 0x80:
            fluid_synth_noteoff(synth_, ch, data1);
            break;
        case 0x90:
            // In MIDI a note-on with velocity 0 is a note-off.
            if (data2 == 0)
                fluid_synth_noteoff(synth_, ch, data1);
            else
                fluid_synth_noteon(synth_, ch, data1, data2);
            break;
        case 0xA0:
            fluid_synth_key_pressure(synth_, ch, data1, data2);
            break;
        case 0xB0:
            fluid_synth_cc(synth_, ch, data1, data2);
            break;
        case 0xC0:
            fluid_synth_program_change(synth_, ch, data1);
            break;
        case 0xD0:
            fluid_synth_channel_pressure(synth_, ch, data1);
            break;
        case 0xE0:
            // Two 7-bit halves, low one first: 0x00 and 0x40 give 8192, the centre, which means no
            // bend.
            fluid_synth_pitch_bend(synth_, ch, data1 | data2 << 7);
            break;
        default:
            break;
    }
}

// The body starts after the 0xF0 byte, and the indexes below count from there. The length checks
// keep each volume byte within the body.
void FluidPart::SysEx(EventKind kind, const std::uint8_t* body, std::uint32_t length)
{
    fluid_synth_sysex(synth_, reinterpret_cast<const char*>(body), static_cast<int>(length), nullptr, nullptr,
                      nullptr, 0);
    // FluidSynth knows the resets but not the master volumes; those scale
    // the synth's gain, which a reset puts back.
    if (sequence::IsResetKind(kind)) {
        fluid_synth_set_gain(synth_, static_cast<float>(baseGain_));
        MarkDrumChannels();
    } else if (kind == EventKind::MasterVolume && length >= 6) {
        // Universal master volume carries 14 bits, low byte first; the GS and XG forms below carry
        // 7, shifted up to the same scale. A 7-bit 64 becomes 8192, about half of baseGain_.
        SetMasterVolume((body[5] & 0x7F) << 7 | (body[4] & 0x7F));
    } else if (kind == EventKind::GsMasterVolume && length >= 8) {
        SetMasterVolume((body[7] & 0x7F) << 7);
    } else if (kind == EventKind::XgMasterVolume && length >= 7) {
        SetMasterVolume((body[6] & 0x7F) << 7);
    }
}

void FluidPart::Reset()
{
    fluid_synth_system_reset(synth_);
    fluid_synth_set_gain(synth_, static_cast<float>(baseGain_));
    MarkDrumChannels();
}

void FluidPart::RenderS16(std::int16_t* out, std::uint32_t frames)
{
    // Both channels go to one buffer, left from index 0 and right from index 1 in steps of 2, so
    // out needs room for 2 * frames samples. Frame 3 lands in out[6] and out[7].
    fluid_synth_write_s16(synth_, static_cast<int>(frames), out, 0, 2, out, 1, 2);
}

void FluidPart::RenderFloat(float* left, float* right, std::uint32_t frames)
{
    fluid_synth_write_float(synth_, static_cast<int>(frames), left, 0, 1, right, 0, 1);
}

std::uint32_t FluidPart::ActiveVoices() const
{
    const int n = fluid_synth_get_active_voice_count(synth_);
    // A negative result signals failure and is reported as 0 rather than wrapping to a huge count.
    return n > 0 ? static_cast<std::uint32_t>(n) : 0;
}

std::uint32_t FluidPart::Polyphony() const
{
    const int n = fluid_synth_get_polyphony(synth_);
    return n > 0 ? static_cast<std::uint32_t>(n) : 0;
}

void FluidPart::SetPolyphony(std::uint32_t voices)
{
    fluid_synth_set_polyphony(synth_, static_cast<int>(std::max<std::uint32_t>(voices, 1)));
}

void FluidPart::QueueShort(std::uint32_t offset, int channel, std::uint8_t status, std::uint8_t data1,
                           std::uint8_t data2)
{
    // The null body is what tells PlaySpan that this is a channel message.
    queue_.push_back(Queued{offset, EventKind::Channel, nullptr, 0, channel, status, data1, data2});
}

void FluidPart::QueueSysEx(std::uint32_t offset, EventKind kind, const std::uint8_t* body,
                           std::uint32_t length)
{
    // Only the pointer is kept, so the bytes must stay valid until PlaySpan has run.
    queue_.push_back(Queued{offset, kind, body, length, 0, 0, 0, 0});
}

// Renders up to each message's offset, applies the message, then renders the rest. With 512 frames
// and messages at 100, 100 and 300, it renders 100 frames, applies two messages, renders 200,
// applies the third and renders 212. Offsets must not exceed frames, since nothing here checks
// them against the buffers. One lower than its predecessor's is applied late, at the point already
// reached.
void FluidPart::PlaySpan(std::uint32_t frames)
{
    left_.resize(frames);
    right_.resize(frames);
    std::uint32_t done = 0;
    for (const Queued& q : queue_) {
        if (q.offset > done) {
            RenderFloat(left_.data() + done, right_.data() + done, q.offset - done);
            done = q.offset;
        }
        if (q.body != nullptr)
            SysEx(q.kind, q.body, q.length);
        else
            ShortMessage(q.channel, q.status, q.data1, q.data2);
    }
    queue_.clear();
    if (frames > done) RenderFloat(left_.data() + done, right_.data() + done, frames - done);
}

void FluidPart::MarkDrumChannels()
{
    // Channel 10 of every port plays drums, not only channel 10 of the first.
    for (std::uint32_t ch = 16 + 9; ch < channelCount_; ch += 16) {
        fluid_synth_set_channel_type(synth_, static_cast<int>(ch), CHANNEL_TYPE_DRUM);
        // Changing the type does not itself pick a preset; this program change selects the drum
        // kit.
        fluid_synth_program_change(synth_, static_cast<int>(ch), 0);
    }
}

void FluidPart::SetMasterVolume(int volume)
{
    fluid_synth_set_gain(synth_, static_cast<float>(baseGain_ * volume / kFullMasterVolume));
}

}  // namespace velmidi::synth
