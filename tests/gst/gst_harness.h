#pragma once
// A private world for one velmididec test: its own settings, temporary and
// named-object folders, the tone engine, the built element on the plug-in
// path; and the ways a test drives GStreamer: the user's tools as child
// processes, and pipelines run in this program up to their end.

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/process_census.h"
#include "support/scratch_folder.h"
#include "support/shell_text.h"
#include "support/smf_builder.h"
#include "support/test_songs.h"

namespace velmidi::testing {

struct RunResult {
    int exitCode = -1;
    std::string out;  // stdout and stderr together
};

// Raw interleaved PCM as a pipeline delivered it.
struct RawAudio {
    std::string format;  // "S16LE", "F64LE", ...
    int rate = 0;
    int channels = 0;
    std::vector<std::uint8_t> bytes;
    std::size_t FrameBytes() const;
    std::size_t Frames() const { return FrameBytes() == 0 ? 0 : bytes.size() / FrameBytes(); }
    // frames [first, first + count) as bytes; fewer at the end.
    std::vector<std::uint8_t> Slice(std::size_t first, std::size_t count) const;
};

// How a pipeline run in this program ended.
struct Ending {
    bool eos = false;
    bool error = false;
    std::string message;                // the error's text and its debug details
    std::vector<std::string> warnings;  // the WARNING messages before, their texts
};

class GstSandbox : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;  // nothing left: no renderer, no temporary file, no named object

    std::filesystem::path Path(const std::string& name) const { return folder_.Path() / name; }
    std::filesystem::path WriteSong(const std::string& name, const Bytes& bytes) const;
    void WriteSettings(const std::string& generalLines) const;  // "Key=Value\n..." of [General]
    std::string Uri(const std::filesystem::path& path) const;
    // A program (gst-launch-1.0, ...) with args, quoted where needed, run in the folder.
    RunResult RunProgram(const std::string& program, const std::string& args) const;
    // velmidi render song in the decoder's own format: what every result is measured against.
    RawAudio StraightRender(const std::filesystem::path& song) const;
    // Temporary files and renderer processes of this test that are still there.
    std::vector<std::string> Leftovers() const;

private:
    static const char* const kPrivateVariables[3];  // pointed into the folder while a test runs

    ScratchFolder folder_{"velmidi-gst-test"};
    Census before_{};
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// path as one word of a gst-launch description.
std::string LaunchQuote(const std::filesystem::path& path);
// The WAV file's PCM, read back through wavparse.
RawAudio ReadWavThroughGst(const std::filesystem::path& wav);
// Runs a pipeline to PLAYING and waits for EOS or an error, gathering the
// warnings on the way; leaves it at NULL.
Ending RunToEnd(GstElement* pipeline);
// The audio that an appsink named "out" in pipeline (or playbin's audio sink)
// receives from now to EOS.
RawAudio PullAll(GstElement* pipeline);
// The next count frames (or fewer, at EOS) of that appsink; the first buffer's time in ns.
RawAudio PullFrames(GstElement* pipeline, std::size_t count, GstClockTime* firstPts);

}  // namespace velmidi::testing
