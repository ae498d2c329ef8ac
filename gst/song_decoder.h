#pragma once
// One song opened through velmidi.mox for the element, as a media player
// opens it: the velmidi settings file as the store (so 'velmidi config'
// governs both hosts), the loaded plug-in, the file object and the decoder.
// No GStreamer here; the element turns what this throws into messages.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hosting/host_objects.h"
#include "hosting/plugin_loader.h"
#include "hosting/private_file.h"
#include "hosting/renderer_check.h"
#include "hosting/renderer_variables.h"
#include "hosting/settings_store.h"
#include "hosting/song_facts.h"
#include "mox/mox.h"

namespace velmidi::gst {

inline constexpr char kPluginFileName[] = "velmidi.mox";
inline constexpr char kRendererFileName[] = "TimidiS4.exe";

// fileName beside the element, then in ../velmidi/ (the installed layout).
std::vector<std::filesystem::path> BesideElement(const std::filesystem::path& elementFolder,
                                                 const std::string& fileName);

class SongDecoder {
public:
    // realFileName: the song on disk, or empty to play it from a private
    // temporary file. songName names it in messages. Throws host::HostError:
    // a damaged settings file, not a MIDI file, no renderer, no plug-in, a
    // song the plug-in cannot open or a format it cannot stream.
    // settings: "Key=Value" each, above the settings file for this song only;
    // sound: what this song's renderers are started with, for them alone.
    SongDecoder(const std::filesystem::path& elementFolder, std::vector<std::uint8_t> bytes,
                const std::string& realFileName, const std::string& songName,
                const std::vector<std::string>& settings = {}, const host::RendererSound& sound = {});
    ~SongDecoder() = default;  // stops the renderers, then removes the temporary file
    SongDecoder(const SongDecoder&) = delete;
    SongDecoder& operator=(const SongDecoder&) = delete;

    const mox::SoundInfo& Info() const { return *info_; }
    std::uint32_t FrameBytes() const;                         // one frame of every channel
    std::uint32_t ChunkFrames() const;                        // what one Render may ask for
    std::uint64_t DurationNs() const { return durationNs_; }  // the song's length
    // The song time the stream covers: the song less its lead-in when silence is skipped.
    std::uint64_t StreamLengthNs() const { return streamLengthNs_; }
    std::uint64_t LeadInNs() const { return leadInNs_; }         // the song time before the stream starts
    const std::string& PathTaken() const { return pathTaken_; }  // "direct", "split into 3 ports", ...
    bool FromTemporaryFile() const { return !temporary_.Empty(); }
    const std::string& SongName() const { return songName_; }
    // What the plug-in said of the song at Open; nothing when it offers no report.
    const std::optional<host::SongFacts>& Facts() const { return facts_; }
    // The lines on what the merge drops that a player should show, each once.
    std::vector<std::string> CutWarnings() const;
    // The ports whose streams ended before their last event without a word
    // from the plug-in, each a line naming the port and the time.
    std::vector<std::string> SilentEarlyEnds() const;
    std::string RendererPath() const { return store_.Lookup(host::kRendererKey).first.value_or(""); }

    // Frames written to buffer (ChunkFrames() at most); 0 at the end.
    std::uint32_t Render(void* buffer, std::uint32_t frames);
    // The stream position from which it now continues: a backward target
    // restarts the song, a later one changes nothing.
    std::uint64_t Seek(std::uint64_t frame);
    // Moves the stream to frame at once, forward or back, through the
    // renderers' own seek, and returns the position reached (the stream's
    // first frame for a target before it, the song's last event for one past
    // it). Nothing, with nothing moved, when the module or a renderer of the
    // song cannot: then only Seek and pulling up to the target get there.
    std::optional<std::uint64_t> MoveTo(std::uint64_t frame);

private:
    [[noreturn]] void ExplainFailedOpen();  // why Open gave no decoder, as a HostError

    host::SettingsStore store_;  // first: the module holds a reference on it
    std::unique_ptr<host::LoadedPlugin> plugin_;
    host::PrivateFile temporary_;           // a song that came from no local file, for the renderer to open
    std::unique_ptr<host::SongFile> file_;  // before the decoder: a direct-path decoder refers to it
    // The decoder's one reference, released on every way out, a throwing
    // constructor included; last: released first.
    mox::Ref<mox::IMoxDecoder> decoder_;
    const mox::SoundInfo* info_ = nullptr;
    std::uint64_t durationNs_ = 0;
    std::uint64_t streamLengthNs_ = 0;
    std::uint64_t leadInNs_ = 0;
    std::string pathTaken_;
    std::string songName_;
    std::optional<host::SongFacts> facts_;
};

}  // namespace velmidi::gst
