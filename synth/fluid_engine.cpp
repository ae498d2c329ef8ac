// The FluidSynth engine: libfluidsynth's synth fed message by message (never
// its own file player), rendered to 16-bit stereo with fluid_synth_write_s16.

#include "synth/fluid_engine.h"
#include "synth/stderr_lines.h"

#include <fluidsynth.h>
#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <system_error>

namespace velmidi::synth {
namespace {

using sequence::EventKind;

constexpr std::uint32_t kFluidMaxChannels = 256;  // synth.midi-channels' upper bound
constexpr double kFullMasterVolume = 16383.0;
constexpr std::uint64_t kFluidBlockFrames = 64;  // FluidSynth's internal block

// FluidSynth reports a voice it steals only in a debug message, and a note
// it cannot start in a warning; both are counted from its log. The log is
// the process's, and one engine lives at a time, so the engine listening is
// the one making the sound.
constexpr char kStolenMessage[] = "Killing voice";
constexpr char kFailedMessage[] = "Failed to allocate a synthesis process";

constexpr double kMaxFluidGain = 10.0;  // synth.gain's upper bound

// FluidSynth's messages, sorted: one warning per missing instrument (hundreds
// for a GS or XG song) is gathered into a list, the rest reach stderr as the
// log level lets them. FluidSynth's log is one per process, as is this; an
// engine's own listener passes on what it does not count.
struct FluidLog {
    std::mutex mutex;
    LogLevel level = LogLevel::Normal;
    std::vector<std::pair<int, int>> missing;
};

FluidLog& TheFluidLog()
{
    static FluidLog log;
    return log;
}

void OnFluidMessage(int level, const char* message, void*)
{
    FluidLog& log = TheFluidLog();
    std::lock_guard lock(log.mutex);
    int channel = 0, bank = 0, program = 0;
    const bool missing = level == FLUID_WARN && std::strncmp(message, "Instrument not found", 20) == 0 &&
                         std::sscanf(message, "Instrument not found on channel %d [bank=%d prog=%d]",
                                     &channel, &bank, &program) == 3;
    if (missing &&
        std::find(log.missing.begin(), log.missing.end(), std::make_pair(bank, program)) == log.missing.end())
        log.missing.emplace_back(bank, program);
    const bool error = level == FLUID_PANIC || level == FLUID_ERR;
    const bool shown = log.level == LogLevel::Verbose || error || (log.level == LogLevel::Normal && !missing);
    if (!shown) return;
    std::string text = error ? "error: " : "warning: ";
    text += message;
    TellLine("fluidsynth", text);
}

// GLib's own messages, from the libraries FluidSynth reads SoundFonts with
// (a file that is no SoundFont raises "** CRITICAL **" lines there), say
// nothing the failure's own line does not; only -v shows them.
void QuietGlibMessages(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

void CatchFluidMessages(LogLevel level)
{
    if (level != LogLevel::Verbose) g_log_set_default_handler(QuietGlibMessages, nullptr);
    {
        std::lock_guard lock(TheFluidLog().mutex);
        TheFluidLog().level = level;
    }
    for (int fluidLevel : {FLUID_PANIC, FLUID_ERR, FLUID_WARN})
        fluid_set_log_function(fluidLevel, OnFluidMessage, nullptr);
}

class FluidEngine final : public SynthEngine {
public:
    ~FluidEngine() override
    {
        if (synth_) delete_fluid_synth(synth_);
        if (settings_) delete_fluid_settings(settings_);
        if (listening_) {
            fluid_set_log_function(FLUID_DBG, previousDebug_, nullptr);
            fluid_set_log_function(FLUID_WARN, previousWarning_, nullptr);
        }
    }

    bool Open(const FluidOptions& options, std::string* error, std::string* failedSoundFont)
    {
        channelCount_ = options.channelCount;
        if (channelCount_ < 16) channelCount_ = 16;
        if (channelCount_ > kFluidMaxChannels) channelCount_ = kFluidMaxChannels;
        channelCount_ -= channelCount_ % 16;
        CatchFluidMessages(options.log);
        settings_ = new_fluid_settings();
        if (!settings_) return Fail(error, "FluidSynth could not make its settings");
        double ownGain = 0.2;
        fluid_settings_getnum_default(settings_, "synth.gain", &ownGain);
        fluid_settings_setnum(settings_, "synth.gain",
                              std::min(kMaxFluidGain, ownGain * std::pow(10.0, options.gainDb / 20)));
        if (options.reverb) fluid_settings_setint(settings_, "synth.reverb.active", *options.reverb ? 1 : 0);
        if (options.chorus) fluid_settings_setint(settings_, "synth.chorus.active", *options.chorus ? 1 : 0);
        fluid_settings_setnum(settings_, "synth.sample-rate", options.sampleRate);
        fluid_settings_setint(settings_, "synth.midi-channels", static_cast<int>(channelCount_));
        // One thread drives the synth, so FluidSynth's own locking is not needed.
        fluid_settings_setint(settings_, "synth.threadsafe-api", 0);
        fluid_settings_setint(settings_, "synth.dynamic-sample-loading",
                              options.dynamicSampleLoading ? 1 : 0);
        SetPolyphony(FluidPolyphony(options.polyphony, channelCount_));
        ListenForLostVoices();
        synth_ = new_fluid_synth(settings_);
        if (!synth_) return Fail(error, "FluidSynth could not make a synthesiser");
        if (!LoadSoundFonts(options.soundFont, error, failedSoundFont)) return false;
        double gain = 0.2;
        fluid_settings_getnum(settings_, "synth.gain", &gain);
        baseGain_ = gain;
        MarkDrumChannels();
        return true;
    }

    void ShortMessage(std::uint32_t channel, std::uint8_t status, std::uint8_t data1,
                      std::uint8_t data2) override
    {
        if (channel >= channelCount_) return;
        const int ch = static_cast<int>(channel);
        switch (status & 0xF0) {
            case 0x80:
                fluid_synth_noteoff(synth_, ch, data1);
                break;
            case 0x90:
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
                fluid_synth_pitch_bend(synth_, ch, data1 | data2 << 7);
                break;
            default:
                break;
        }
    }

    void SysEx(EventKind kind, const std::uint8_t* body, std::uint32_t length) override
    {
        fluid_synth_sysex(synth_, reinterpret_cast<const char*>(body), static_cast<int>(length), nullptr,
                          nullptr, nullptr, 0);
        // FluidSynth knows the resets but not the master volumes; those scale
        // the synth's gain, which a reset puts back.
        if (sequence::IsResetKind(kind)) {
            fluid_synth_set_gain(synth_, static_cast<float>(baseGain_));
            MarkDrumChannels();
        } else if (kind == EventKind::MasterVolume && length >= 6) {
            SetMasterVolume((body[5] & 0x7F) << 7 | (body[4] & 0x7F));
        } else if (kind == EventKind::GsMasterVolume && length >= 8) {
            SetMasterVolume((body[7] & 0x7F) << 7);
        } else if (kind == EventKind::XgMasterVolume && length >= 7) {
            SetMasterVolume((body[6] & 0x7F) << 7);
        }
    }

    void Render(std::int16_t* out, std::uint32_t frames) override
    {
        fluid_synth_write_s16(synth_, static_cast<int>(frames), out, 0, 2, out, 1, 2);
        framesWritten_ += frames;
    }

    std::uint32_t ActiveVoices() const override
    {
        const int n = fluid_synth_get_active_voice_count(synth_);
        return n > 0 ? static_cast<std::uint32_t>(n) : 0;
    }

    void Reset() override
    {
        fluid_synth_system_reset(synth_);
        fluid_synth_set_gain(synth_, static_cast<float>(baseGain_));
        MarkDrumChannels();
    }

    void AlignTo(std::uint64_t songFrame) override
    {
        // FluidSynth starts notes at its next 64-frame block, its blocks
        // counted from its creation: a reset does not start a new one. Render
        // (and drop) up to the point of the block where songFrame would lie,
        // counted from the song's start, so that a restart or a seek puts
        // every event on the frame a straight render puts it.
        std::int16_t discard[2 * kFluidBlockFrames];
        const std::uint64_t into = framesWritten_ % kFluidBlockFrames;
        const auto lead =
            static_cast<int>((songFrame % kFluidBlockFrames + kFluidBlockFrames - into) % kFluidBlockFrames);
        if (lead != 0) fluid_synth_write_s16(synth_, lead, discard, 0, 2, discard, 1, 2);
        framesWritten_ += static_cast<std::uint64_t>(lead);
    }

    VoiceLoss VoicesLost() const override { return lost_; }

    std::uint32_t Polyphony() const override
    {
        const int n = fluid_synth_get_polyphony(synth_);
        return n > 0 ? static_cast<std::uint32_t>(n) : 0;
    }
    std::uint32_t ChannelCount() const override { return channelCount_; }
    const char* Name() const override { return "fluidsynth"; }

private:
    void SetPolyphony(std::uint32_t voices)
    {
        int low = 1;
        int high = static_cast<int>(kFluidMaxPolyphony);
        fluid_settings_getint_range(settings_, "synth.polyphony", &low, &high);
        int n = static_cast<int>(voices);
        if (n < low) n = low;
        if (n > high) n = high;
        fluid_settings_setint(settings_, "synth.polyphony", n);
    }

    void ListenForLostVoices()
    {
        previousDebug_ = fluid_set_log_function(FLUID_DBG, OnDebug, this);
        previousWarning_ = fluid_set_log_function(FLUID_WARN, OnWarning, this);
        listening_ = true;
    }

    // Debug messages are FluidSynth's own business; a release build of it
    // prints none, so nothing is passed on.
    static void OnDebug(int, const char* message, void* data)
    {
        if (std::strncmp(message, kStolenMessage, sizeof kStolenMessage - 1) == 0)
            ++static_cast<FluidEngine*>(data)->lost_.stolen;
    }

    static void OnWarning(int level, const char* message, void* data)
    {
        auto* engine = static_cast<FluidEngine*>(data);
        if (std::strncmp(message, kFailedMessage, sizeof kFailedMessage - 1) == 0) {
            ++engine->lost_.failed;  // counted for the summary instead of one line per note
        } else if (engine->previousWarning_) {
            engine->previousWarning_(level, message, nullptr);
        }
    }

    // Each line's SoundFont in turn: FluidSynth puts the one loaded last on top of its stack.
    bool LoadSoundFonts(const std::string& lines, std::string* error, std::string* failedSoundFont)
    {
        std::istringstream list(lines);
        for (std::string font; std::getline(list, font);) {
            if (font.empty()) continue;
            if (failedSoundFont != nullptr) *failedSoundFont = font;
            std::error_code ec;
            if (!std::filesystem::is_regular_file(font, ec))
                return Fail(error, "the SoundFont '" + font + "' does not exist");
            if (fluid_synth_sfload(synth_, font.c_str(), 1) == FLUID_FAILED)
                return Fail(error, "the SoundFont '" + font + "' could not be loaded");
        }
        if (failedSoundFont != nullptr) failedSoundFont->clear();
        return true;
    }

    static bool Fail(std::string* error, const std::string& reason)
    {
        *error = reason;
        return false;
    }

    // Channel 10 of every port plays drums, not only channel 10 of the first.
    void MarkDrumChannels()
    {
        for (std::uint32_t ch = 16 + 9; ch < channelCount_; ch += 16) {
            fluid_synth_set_channel_type(synth_, static_cast<int>(ch), CHANNEL_TYPE_DRUM);
            fluid_synth_program_change(synth_, static_cast<int>(ch), 0);
        }
    }

    void SetMasterVolume(int volume)
    {
        fluid_synth_set_gain(synth_, static_cast<float>(baseGain_ * volume / kFullMasterVolume));
    }

    fluid_settings_t* settings_ = nullptr;
    std::uint64_t framesWritten_ = 0;  // by FluidSynth since it was made: where its block stands
    fluid_synth_t* synth_ = nullptr;
    std::uint32_t channelCount_ = 16;
    double baseGain_ = 0.2;
    VoiceLoss lost_;
    bool listening_ = false;
    fluid_log_function_t previousDebug_ = nullptr;
    fluid_log_function_t previousWarning_ = nullptr;
};

}  // namespace

std::string FluidVersion()
{
    return fluid_version_str();
}

std::vector<std::pair<int, int>> MissingFluidInstruments()
{
    std::lock_guard lock(TheFluidLog().mutex);
    return TheFluidLog().missing;
}

std::unique_ptr<SynthEngine> CreateFluidEngine(const FluidOptions& options, std::string* error,
                                               std::string* failedSoundFont)
{
    auto engine = std::make_unique<FluidEngine>();
    if (!engine->Open(options, error, failedSoundFont)) return nullptr;
    return engine;
}

}  // namespace velmidi::synth
