// Several songs at once: each to OUTDIR/NAME.wav, a few side by side, one
// line per song as it finishes and a total at the end. A failing song is
// reported and the others go on.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "host/exit_codes.h"
#include "host/interrupt.h"
#include "host/progress.h"
#include "host/render.h"

namespace velmidi::host {
namespace {

struct BatchTotals {
    std::mutex mutex;  // guards the counts and the output lines
    int written = 0;
    int failed = 0;
    double audioSeconds = 0;
};

void Report(BatchTotals& totals, const std::string& line, bool ok, double audioSeconds)
{
    std::lock_guard lock(totals.mutex);
    (ok ? totals.written : totals.failed) += 1;
    totals.audioSeconds += audioSeconds;
    std::fputs((line + "\n").c_str(), ok ? stdout : stderr);
    std::fflush(ok ? stdout : stderr);
}

void RenderOne(Session& session, const std::filesystem::path& song, const std::filesystem::path& output,
               const RenderOptions& options, BatchTotals& totals)
{
    try {
        const RenderResult result = RenderSong(session, song, output, options);
        Report(totals, "ok      " + song.string() + " -> " + output.string() + ": " + Summary(result), true,
               static_cast<double>(result.frames) / result.sampleRate);
    } catch (const std::exception& e) {  // HostError, or a failure velmidi did not foresee
        Report(totals, "failed  " + song.string() + ": " + e.what(), false, 0);
    }
}

// Two songs of the same name from different folders would overwrite each other.
std::map<std::filesystem::path, int> CountTargets(const std::vector<std::filesystem::path>& songs,
                                                  const std::filesystem::path& folder,
                                                  const FormatRequest& format)
{
    std::map<std::filesystem::path, int> counts;
    for (const auto& song : songs) ++counts[folder / DefaultOutputName(song, format)];
    return counts;
}

}  // namespace

ExitCode RenderBatch(Session& session, const std::vector<std::filesystem::path>& songs,
                     const std::filesystem::path& outputFolder, unsigned jobs, const RenderOptions& options)
{
    std::error_code error;
    std::filesystem::create_directories(outputFolder, error);
    if (!std::filesystem::is_directory(outputFolder, error))
        throw HostError(ExitCode::OutputFailed, "cannot create the output folder " + outputFolder.string() +
                                                    "; choose another with -d.");
    const auto started = std::chrono::steady_clock::now();
    const auto targets = CountTargets(songs, outputFolder, options.format);
    RenderOptions quiet = options;
    quiet.showProgress = false;
    BatchTotals totals;
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t i; !InterruptRequested() && (i = next++) < songs.size();) {
            const auto output = outputFolder / DefaultOutputName(songs[i], options.format);
            if (targets.at(output) > 1)
                Report(totals,
                       "failed  " + songs[i].string() + ": another song of the same name would also write " +
                           output.string() + "; render them into different folders.",
                       false, 0);
            else
                RenderOne(session, songs[i], output, quiet, totals);
        }
    };
    std::vector<std::thread> threads;
    for (unsigned k = 0; k < std::max(1u, std::min<unsigned>(jobs, songs.size())); ++k)
        threads.emplace_back(worker);
    for (auto& thread : threads) thread.join();

    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%zu songs: %d written, %d failed; %s of audio in %.1f s\n", songs.size(), totals.written,
                totals.failed, FormatSongTime(totals.audioSeconds).c_str(), wall);
    if (InterruptRequested()) return ExitCode::Interrupted;
    return totals.failed == 0 ? ExitCode::Ok : ExitCode::SomeSongsFailed;
}

}  // namespace velmidi::host
