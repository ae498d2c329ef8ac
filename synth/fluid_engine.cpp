// The FluidSynth engine: libfluidsynth's synth fed message by message (never
// its own file player), rendered to 16-bit stereo with fluid_synth_write_s16;
// or, for a song crowded with notes, one synth for each channel of a port,
// rendered a span at a time side by side and summed in a fixed order.

#include "synth/fluid_engine.h"
#include "synth/stderr_lines.h"

#include <fluidsynth.h>
#include <glib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/platform.h"
#include "synth/fluid_part.h"
#include "synth/span_workers.h"

namespace velmidi::synth {
namespace {

using sequence::EventKind;

constexpr std::uint32_t kFluidMaxChannels = 256;  // synth.midi-channels' upper bound
constexpr std::uint64_t kFluidBlockFrames = 64;   // FluidSynth's internal block
constexpr float kS16Scale = 32766.0f;             // as fluid_synth_write_s16 scales

// FluidSynth reports a voice it steals only in a debug message, and a note
// it cannot start in a warning; both are counted from its log. The log is
// the process's, and one engine lives at a time, so the engine listening is
// the one making the sound.
constexpr char kStolenMessage[] = "Killing voice";
constexpr char kFailedMessage[] = "Failed to allocate a synthesis process";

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

// Dither for a summed sample, from its place in the output alone, so that
// it does not depend on how the output was cut into spans: triangular, one
// step of 16 bits wide at most either way, as FluidSynth dithers its own.
float Dither(std::uint64_t sample)
{
    std::uint64_t x = (sample + 1) * 0x9E3779B97F4A7C15ull;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    const float a = static_cast<float>(x & 0xFFFF) / 65536.0f;
    const float b = static_cast<float>((x >> 16) & 0xFFFF) / 65536.0f;
    return a - b;
}

std::int16_t ToS16(float value, std::uint64_t sample)
{
    const long n = std::lrint(value * kS16Scale + Dither(sample));
    return static_cast<std::int16_t>(std::clamp(n, -32768L, 32767L));
}

class FluidEngine final : public SynthEngine {
public:
    ~FluidEngine() override
    {
        parts_.clear();
        if (listening_) {
            fluid_set_log_function(FLUID_DBG, previousDebug_, nullptr);
            fluid_set_log_function(FLUID_WARN, previousWarning_, nullptr);
        }
    }

    bool Open(const FluidOptions& options, std::string* error, std::string* failedSoundFont)
    {
        options_ = options;
        channelCount_ = options.channelCount;
        if (channelCount_ < 16) channelCount_ = 16;
        if (channelCount_ > kFluidMaxChannels) channelCount_ = kFluidMaxChannels;
        channelCount_ -= channelCount_ % 16;
        CatchFluidMessages(options.log);
        ListenForLostVoices();
        // A share of the processors, and the parts for a crowded song, are
        // settled once every renderer of the song runs; until then one synth
        // on the threads asked for, or on one, holds the SoundFont.
        cores_ = options.threads != kAutoThreads ? ResolveThreads(options.threads, 1, 1) : 1;
        if (!MakeParts(1, cores_, &parts_, error, failedSoundFont)) return false;
        polyphony_ = parts_[0]->Polyphony();
        return true;
    }

    void ExpectNotesPerSecond(double rate) override { crowded_ = rate >= kCrowdedNotesPerSecond; }

    bool SettleThreads() override
    {
        const std::uint32_t share =
            options_.threads != kAutoThreads
                ? ResolveThreads(options_.threads, 1, 1)
                : ResolveThreads(kAutoThreads, platform::UsableProcessorCount(),
                                 platform::SiblingProcessCount(), options_.songsAtOnce);
        // A crowded song spends most of its time starting and ending notes,
        // which FluidSynth does on the caller's thread alone: only synths of
        // their own, one per channel, take that work side by side.
        const std::uint32_t parts = crowded_ ? kCrowdedParts : 1;
        const std::uint32_t cores = parts == 1 ? share : 1;
        workers_.SetThreads(parts == 1 ? 1 : std::min(share, parts));
        if (parts == parts_.size() && cores == cores_) return false;
        // FluidSynth reads its thread count only when a synth is made. The
        // new synths are made while the old one still holds the SoundFont, so
        // that FluidSynth's sample cache hands them the samples already read.
        std::vector<std::unique_ptr<FluidPart>> made;
        std::string error;
        if (!MakeParts(parts, cores, &made, &error, nullptr)) return false;  // the first synth plays on
        parts_ = std::move(made);
        cores_ = cores;
        voicesShared_ = false;
        framesWritten_ = 0;
        return true;
    }

    void ShortMessage(std::uint32_t channel, std::uint8_t status, std::uint8_t data1,
                      std::uint8_t data2) override
    {
        if (channel >= channelCount_) return;
        FluidPart& part = *parts_[channel % parts_.size()];
        const int ch = static_cast<int>(channel);
        if (spanning_)
            part.QueueShort(spanOffset_, ch, status, data1, data2);
        else
            part.ShortMessage(ch, status, data1, data2);
    }

    // Resets, master volumes and the rest reach every part: each plays its
    // own channels of one song.
    void SysEx(EventKind kind, const std::uint8_t* body, std::uint32_t length) override
    {
        for (auto& part : parts_) {
            if (spanning_)
                part->QueueSysEx(spanOffset_, kind, body, length);
            else
                part->SysEx(kind, body, length);
        }
    }

    void Render(std::int16_t* out, std::uint32_t frames) override
    {
        if (parts_.size() == 1) {
            parts_[0]->RenderS16(out, frames);
        } else {
            left_.assign(frames, 0.0f);
            right_.assign(frames, 0.0f);
            partLeft_.resize(frames);
            partRight_.resize(frames);
            for (auto& part : parts_) {
                part->RenderFloat(partLeft_.data(), partRight_.data(), frames);
                Add(partLeft_.data(), partRight_.data(), frames);
            }
            Convert(out, frames);
        }
        framesWritten_ += frames;
    }

    bool RendersSpans() const override { return parts_.size() > 1; }
    void BeginSpan() override
    {
        spanning_ = true;
        spanOffset_ = 0;
    }
    void SpanAt(std::uint32_t offset) override { spanOffset_ = offset; }
    void EndSpan(std::int16_t* out, std::uint32_t frames) override
    {
        spanning_ = false;
        workers_.Run(static_cast<std::uint32_t>(parts_.size()),
                     [this, frames](std::uint32_t i) { parts_[i]->PlaySpan(frames); });
        left_.assign(frames, 0.0f);
        right_.assign(frames, 0.0f);
        for (auto& part : parts_) Add(part->SpanLeft(), part->SpanRight(), frames);
        Convert(out, frames);
        framesWritten_ += frames;
        ShareVoicesWhenFull();
    }

    std::uint32_t ActiveVoices() const override
    {
        std::uint32_t voices = 0;
        for (const auto& part : parts_) voices += part->ActiveVoices();
        return voices;
    }

    void Reset() override
    {
        for (auto& part : parts_) part->Reset();
    }

    void AlignTo(std::uint64_t songFrame) override
    {
        // FluidSynth starts notes at its next 64-frame block, its blocks
        // counted from its creation: a reset does not start a new one. Render
        // (and drop) up to the point of the block where songFrame would lie,
        // counted from the song's start, so that a restart or a seek puts
        // every event on the frame a straight render puts it.
        std::int16_t discard[2 * kFluidBlockFrames];
        float left[kFluidBlockFrames];
        float right[kFluidBlockFrames];
        const std::uint64_t into = framesWritten_ % kFluidBlockFrames;
        const auto lead = static_cast<std::uint32_t>(
            (songFrame % kFluidBlockFrames + kFluidBlockFrames - into) % kFluidBlockFrames);
        if (lead == 0) return;
        for (auto& part : parts_) {
            if (parts_.size() == 1)
                part->RenderS16(discard, lead);
            else
                part->RenderFloat(left, right, lead);
        }
        framesWritten_ += lead;
    }

    VoiceLoss VoicesLost() const override { return VoiceLoss{stolen_.load(), failed_.load()}; }
    std::uint32_t Polyphony() const override { return polyphony_; }
    std::uint32_t ChannelCount() const override { return channelCount_; }
    const char* Name() const override { return "fluidsynth"; }

private:
    // Every part starts with all the voices asked for, so that a song that
    // needs no more than those sounds as it would on one synth. Once the
    // parts together sound more than that, after a span, the song is one
    // that has to lose voices: each part keeps its share of them from then
    // on, so that the parts do not sound (and cost) many times the voices
    // one synth would. The check falls on the spans' ends, which the song
    // and the block requests fix, never the threads.
    void ShareVoicesWhenFull()
    {
        if (voicesShared_) return;
        if (ActiveVoices() <= polyphony_) return;
        voicesShared_ = true;
        const auto share = static_cast<std::uint32_t>(polyphony_ / parts_.size());
        for (auto& part : parts_) part->SetPolyphony(share);
    }

    bool MakeParts(std::uint32_t count, std::uint32_t cores, std::vector<std::unique_ptr<FluidPart>>* parts,
                   std::string* error, std::string* failedSoundFont) const
    {
        parts->clear();
        for (std::uint32_t i = 0; i < count; ++i) {
            auto part = std::make_unique<FluidPart>();
            if (!part->Make(options_, channelCount_, cores, error, failedSoundFont)) return false;
            parts->push_back(std::move(part));
        }
        return true;
    }

    void Add(const float* left, const float* right, std::uint32_t frames)
    {
        for (std::uint32_t i = 0; i < frames; ++i) {
            left_[i] += left[i];
            right_[i] += right[i];
        }
    }

    void Convert(std::int16_t* out, std::uint32_t frames) const
    {
        for (std::uint32_t i = 0; i < frames; ++i) {
            const std::uint64_t sample = 2 * (framesWritten_ + i);
            out[2 * i] = ToS16(left_[i], sample);
            out[2 * i + 1] = ToS16(right_[i], sample + 1);
        }
    }

    void ListenForLostVoices()
    {
        previousDebug_ = fluid_set_log_function(FLUID_DBG, OnDebug, this);
        previousWarning_ = fluid_set_log_function(FLUID_WARN, OnWarning, this);
        listening_ = true;
    }

    // Debug messages are FluidSynth's own business; a release build of it
    // prints none, so nothing is passed on. The parts of a crowded song log
    // from their own threads, so the counts are atomic.
    static void OnDebug(int, const char* message, void* data)
    {
        if (std::strncmp(message, kStolenMessage, sizeof kStolenMessage - 1) == 0)
            static_cast<FluidEngine*>(data)->stolen_.fetch_add(1, std::memory_order_relaxed);
    }

    static void OnWarning(int level, const char* message, void* data)
    {
        auto* engine = static_cast<FluidEngine*>(data);
        if (std::strncmp(message, kFailedMessage, sizeof kFailedMessage - 1) == 0) {
            // counted for the summary instead of one line per note
            engine->failed_.fetch_add(1, std::memory_order_relaxed);
        } else if (engine->previousWarning_) {
            engine->previousWarning_(level, message, nullptr);
        }
    }

    FluidOptions options_;
    std::uint32_t channelCount_ = 16;
    std::vector<std::unique_ptr<FluidPart>> parts_;  // one, or kCrowdedParts for a crowded song
    std::uint32_t cores_ = 1;                        // synth.cpu-cores of each part
    std::uint32_t polyphony_ = 0;                    // the voices asked for: each part's at first
    bool crowded_ = false;                           // the song asks for parts of their own
    bool voicesShared_ = false;                      // the parts have parted the voices among them
    SpanWorkers workers_;
    bool spanning_ = false;  // messages are queued at spanOffset_, not played at once
    std::uint32_t spanOffset_ = 0;
    std::vector<float> left_, right_, partLeft_, partRight_;  // the parts' sum, and one part's sound
    std::uint64_t framesWritten_ = 0;  // by FluidSynth since it was made: where its block stands
    std::atomic<std::uint64_t> stolen_{0};
    std::atomic<std::uint64_t> failed_{0};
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
