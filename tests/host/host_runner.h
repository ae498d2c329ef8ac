#pragma once
// Runs the built velmidi as a child process inside a private folder: its own
// XDG_CONFIG_HOME (the user's settings are never touched), the renderer's
// tone engine, and stdout, stderr and the exit status captured in files.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch_folder.h"
#include "support/shell_text.h"
#include "support/smf_builder.h"
#include "support/test_songs.h"

namespace velmidi::testing {

struct RunResult {
    int exitCode = -1;
    std::string out;  // stdout
    std::string err;  // stderr
};

class HostSandbox {
public:
    HostSandbox();  // a fresh folder under the system's temporary folder, removed at the end

    const std::filesystem::path& Dir() const { return folder_.Path(); }
    std::filesystem::path Path(const std::string& name) const { return Dir() / name; }
    std::filesystem::path SettingsFile() const { return Dir() / "config" / "velmidi" / "settings.ini"; }
    std::filesystem::path WriteSong(const std::string& name, const Bytes& bytes) const;
    void WriteText(const std::filesystem::path& path, const std::string& text) const;
    // velmidi with args (already quoted where needed), run in Dir().
    RunResult Run(const std::string& args) const;
    // The same for another program, or another copy of velmidi.
    RunResult RunProgram(const std::filesystem::path& program, const std::string& args) const;
    // A shell script run in Dir() with the same environment; velmidi is $V.
    RunResult RunScript(const std::string& script) const;
    // Files in folder whose names show a temporary file of the host.
    std::vector<std::string> Leftovers(const std::filesystem::path& folder) const;

private:
    ScratchFolder folder_{"velmidi-host-test"};
};

// A run of velmidi ended by a signal.
struct SignalOutcome {
    int status = -1;  // -1 when it outlived the signal by 10 s and was killed
    int ms = -1;      // from the signal to the end of velmidi, to within 0.1 s
};
// Runs bash's setup in the sandbox, then "velmidi <velmidi>" in the
// background (the renderer's tone engine), sends it sig (INT, TERM) after
// 2 s, and measures how long it takes to end. A process setup starts and
// names in $helper is killed at the end.
SignalOutcome SignalledRun(const HostSandbox& box, const std::string& setup, const std::string& velmidi,
                           const char* sig);

// True when the program is on PATH (sox, ffprobe, ...): tests that check with it skip without it.
bool HasProgram(const char* name);
// The number after label in a tool's report ("RMS     amplitude:" of sox stat); NaN when absent.
double NumberAfter(const std::string& text, const std::string& label);

// A WAV file read back through libsndfile.
struct Wav {
    bool ok = false;
    int sampleRate = 0;
    int channels = 0;
    int majorFormat = 0;  // SF_FORMAT_WAV, SF_FORMAT_FLAC, ...
    int subFormat = 0;    // SF_FORMAT_PCM_16, ...
    std::int64_t frames = 0;
    std::vector<double> samples;              // interleaved, full scale +-1.0
    std::int64_t FirstSoundingFrame() const;  // -1 when all silent
};
Wav ReadWav(const std::filesystem::path& path);
// Any file libsndfile reads (FLAC, Ogg, ...); ok when it read it whole.
Wav ReadAudio(const std::filesystem::path& path);

}  // namespace velmidi::testing
