// The child-process runner, WAV reader and song fixtures of the host tests.
#include "host_runner.h"

#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace velmidi::testing {

// Runs programs in a private folder through the shell and reads back what they print and write.
// Every child goes through RunProgram, which builds the command line, waits for it and collects
// three capture files; Run, RunScript and SignalledRun only prepare its arguments. The config and
// tmp folders must exist before the first run, since the environment of each child points at them.
// The audio readers stand apart: ReadWav is ReadAudio with a check of the container format.
HostSandbox::HostSandbox()
{
    std::filesystem::create_directories(Dir() / "config");
    std::filesystem::create_directories(Dir() / "tmp");
}

std::filesystem::path HostSandbox::WriteSong(const std::string& name, const Bytes& bytes) const
{
    const auto path = Dir() / name;
    WriteBytes(path, bytes);
    return path;
}

void HostSandbox::WriteText(const std::filesystem::path& path, const std::string& text) const
{
    std::filesystem::create_directories(path.parent_path());
    // The unnamed stream is closed at the end of this statement, so the file is complete when a
    // child opens it.
    std::ofstream(path, std::ios::binary) << text;
}

RunResult HostSandbox::Run(const std::string& args) const
{
    return RunProgram(VELMIDI_HOST_PROGRAM, args);
}

RunResult HostSandbox::RunProgram(const std::filesystem::path& program, const std::string& args) const
{
    // The names are fixed, so two runs in one sandbox must not overlap. None ends in .tmp, which
    // keeps them out of Leftovers.
    const auto out = Dir() / ".stdout", err = Dir() / ".stderr", rc = Dir() / ".status";
    // The shell writes the status to a file: no wait-status decoding needed.
    // A temporary folder of the sandbox's own: Open sweeps the folder for the
    // files of hosts that died, and other programs' runs must not meet ours.
    const std::string command = "cd " + Quote(Dir()) + " && XDG_CONFIG_HOME=" + Quote(Dir() / "config") +
                                " TMPDIR=" + Quote(Dir() / "tmp") + " VELMIDI_ENGINE=tone " + Quote(program) +
                                " " + args + " >" + Quote(out) + " 2>" + Quote(err) +
                                " </dev/null; echo $? >" + Quote(rc);
    std::system(command.c_str());
    RunResult result;
    result.out = ReadText(out);
    result.err = ReadText(err);
    // If the status text is empty, the extraction leaves exitCode at -1, which no shell status
    // equals.
    std::istringstream(ReadText(rc)) >> result.exitCode;
    std::error_code ignored;
    for (const auto& file : {out, err, rc}) std::filesystem::remove(file, ignored);
    return result;
}

RunResult HostSandbox::RunScript(const std::string& script) const
{
    // The script is quoted as a single word because RunProgram's redirections and environment
    // apply to one command; sh then passes them on to all that the script starts.
    return RunProgram("sh", "-c " + Quote("V=" + Quote(VELMIDI_HOST_PROGRAM) + "; " + script));
}

std::vector<std::string> HostSandbox::Leftovers(const std::filesystem::path& folder) const
{
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // The length test also guards the subtraction. For a three-letter name such as "run",
        // size() - 4 wraps to npos, which is just what rfind returns when it finds nothing, so the
        // name would count as a match.
        if (name.size() > 4 && name.rfind(".tmp") == name.size() - 4) found.push_back(name);
    }
    return found;
}

SignalOutcome SignalledRun(const HostSandbox& box, const std::string& setup, const std::string& velmidi,
                           const char* sig)
{
    // Polls up to 100 times, 0.1 s apart, then either kills the process and prints "-1 -1" or
    // collects its status with wait. The times are in nanoseconds, so dividing by 1000000 gives
    // milliseconds.
    const std::string script =
        setup + "; \"$V\" " + velmidi + " 2>/dev/null & pid=$!; sleep 2; t0=$(date +%s%N); kill -" + sig +
        " $pid; for i in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done;"
        " if kill -0 $pid 2>/dev/null; then kill -9 $pid; wait $pid; echo -1 -1; else wait $pid; rc=$?;"
        " t1=$(date +%s%N); echo $rc $(( (t1 - t0) / 1000000 )); fi";
    // helper is emptied first, so a variable of that name inherited from the environment is never
    // taken for a process to kill.
    const RunResult run = box.RunProgram(
        "/bin/bash", "-c " + Quote("V=" + Quote(VELMIDI_HOST_PROGRAM) + "; helper=; " + script +
                                   "; [ -n \"$helper\" ] && kill $helper 2>/dev/null"));
    SignalOutcome outcome;
    std::istringstream(run.out) >> outcome.status >> outcome.ms;
    return outcome;
}

std::int64_t Wav::FirstSoundingFrame() const
{
    // Samples are interleaved, so the index divided by the channel count is the frame: in stereo,
    // sample 7 belongs to frame 3.
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (samples[i] != 0.0) return static_cast<std::int64_t>(i) / channels;
    return -1;
}

Wav ReadWav(const std::filesystem::path& path)
{
    Wav wav = ReadAudio(path);
    wav.ok = wav.ok && wav.majorFormat == SF_FORMAT_WAV;
    return wav;
}

Wav ReadAudio(const std::filesystem::path& path)
{
    Wav wav;
    // libsndfile wants the format field zero when it opens a file for reading.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return wav;
    wav.majorFormat = info.format & SF_FORMAT_TYPEMASK;
    wav.sampleRate = info.samplerate;
    wav.channels = info.channels;
    wav.subFormat = info.format & SF_FORMAT_SUBMASK;
    wav.frames = info.frames;
    wav.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_command(file, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
    // A short read leaves ok false, with the samples that were not read still zero.
    wav.ok = sf_readf_double(file, wav.samples.data(), info.frames) == info.frames;
    sf_close(file);
    return wav;
}

bool HasProgram(const char* name)
{
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

double NumberAfter(const std::string& text, const std::string& label)
{
    // The first occurrence counts, so label must be long enough not to match an earlier line of
    // the report.
    const auto at = text.find(label);
    if (at == std::string::npos) return std::nan("");
    std::istringstream in(text.substr(at + label.size()));
    double value = std::nan("");
    in >> value;
    return value;
}

}  // namespace velmidi::testing
