// Several songs at once: each to OUTDIR/NAME.wav, a few side by side, one
// line per song as it finishes (with an overall line below them on a
// terminal) and a total at the end. A failing song is reported and the
// others go on; two songs that would write one name are refused first.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include "host/batch_progress.h"
#include "host/render.h"
#include "host/song_input.h"
#include "host/sound_options.h"
#include "hosting/exit_codes.h"
#include "hosting/interrupt.h"
#include "hosting/renderer_variables.h"
#include "hosting/song_facts.h"
#include "hosting/song_read.h"
#include "hosting/song_time.h"

namespace velmidi::host {
namespace {

struct BatchTotals {
    std::mutex mutex;  // guards the counts and the output lines
    int written = 0;
    int failed = 0;
    int interrupted = 0;
    double audioSeconds = 0;
    BatchProgress* progress = nullptr;
    // A renderer's reason for failing -> the songs it stopped, "a.mid, b.mid".
    std::map<std::string, std::string> reasons;
};

void Report(BatchTotals& totals, std::size_t song, const std::string& line, bool ok, double audioSeconds)
{
    std::lock_guard lock(totals.mutex);
    (ok ? totals.written : totals.failed) += 1;
    totals.audioSeconds += audioSeconds;
    totals.progress->SongEnded(song, line, ok);
}

// Counts the song apart from written and failed, so that the closing line does not report it as a
// failure or as not started.
void ReportInterrupted(BatchTotals& totals, const std::filesystem::path& song)
{
    std::lock_guard lock(totals.mutex);
    totals.interrupted += 1;
    std::fprintf(stderr, "interrupted %s\n", song.string().c_str());
    std::fflush(stderr);
}

// Each song has a report of its own and names itself to its renderers, so
// that every line of the batch, the renderers' own on stderr included, says
// which song it is about.
void RenderOne(Session& session, std::size_t index, const std::filesystem::path& song,
               const std::filesystem::path& output, const RenderOptions& options, BatchTotals& totals)
{
    std::optional<RendererReport> report;
    try {
        report.emplace();
        RenderOptions own = options;
        own.songVariables = SongVariables(song, report->Path());
        const RenderResult result = RenderSong(session, song, output, own);
        const PlayedWith played = report->Read();
        std::string line = "ok      " + song.string() + " -> " + output.string() + ": " + Summary(result) +
                           PlayedText(played);
        for (const std::string& warning : result.warnings) line += "\nwarning " + warning;
        for (const std::string& note : options.tellNotes ? PlayedNotes(played) : std::vector<std::string>{})
            line += "\nnote    " + song.string() + ": " + note;
        Report(totals, index, line, true, static_cast<double>(result.frames) / result.sampleRate);
    } catch (const HostError& e) {
        // A song the interrupt cut short did not fail: it was not let finish.
        if (e.Code() == ExitCode::Interrupted || e.Code() == ExitCode::Terminated) {
            ReportInterrupted(totals, song);
            return;
        }
        // The renderers' own reason, when they gave one, is told once for
        // all the songs it stopped, at the end.
        if (report) {
            std::lock_guard lock(totals.mutex);
            // Every renderer of a split song tells the same reason.
            const std::vector<std::string> failures = report->Read().failures;
            for (const std::string& reason : std::set<std::string>(failures.begin(), failures.end())) {
                std::string& songs = totals.reasons[reason];
                if (!songs.empty()) songs += ", ";
                songs += song.string();
            }
        }
        Report(totals, index, "failed  " + song.string() + ": " + e.what(), false, 0);
    } catch (const std::exception& e) {  // a failure velmidi did not foresee
        Report(totals, index, "failed  " + song.string() + ": " + e.what(), false, 0);
    }
}

// Two songs of one name from different folders would overwrite each other:
// refused before anything starts, or with numberNames made distinct (NAME-2.wav, ...).
std::vector<std::filesystem::path> PlanOutputs(const std::vector<BatchSong>& songs,
                                               const std::filesystem::path& folder,
                                               const RenderOptions& options)
{
    std::vector<std::filesystem::path> outputs;
    std::map<std::filesystem::path, std::size_t> firstSong;
    std::string clashes;
    for (std::size_t i = 0; i < songs.size(); ++i) {
        const std::filesystem::path place = folder / songs[i].subfolder;
        std::filesystem::path output = place / DefaultOutputName(songs[i].song, options.format);
        const auto [first, fresh] = firstSong.emplace(output, i);
        if (!fresh && options.numberClashingNames) {
            const std::filesystem::path stem = output.stem(), extension = output.extension();
            for (int n = 2; firstSong.count(output) != 0; ++n)
                output = place / (stem.string() + "-" + std::to_string(n) + extension.string());
            firstSong.emplace(output, i);
        } else if (!fresh) {
            clashes += "\n  " + songs[first->second].song.string() + " and " + songs[i].song.string() +
                       " would both write " + output.string();
        }
        outputs.push_back(output);
    }
    if (!clashes.empty())
        throw HostError(ExitCode::Usage, "songs of the same name would overwrite each other:" + clashes +
                                             "\nrender them into different folders, or add -n to number the "
                                             "names (NAME-2.wav, ...).");
    return outputs;
}

// Each song's length as the plug-in describes it, for the time left; 0 for
// one it cannot describe (the render tells why).
std::vector<double> SongLengths(Session& session, const std::vector<BatchSong>& songs)
{
    std::vector<double> lengths;
    for (const BatchSong& song : songs) {
        double seconds = 0;
        // A stream can be read once only, and the render reads it.
        if (IsStdin(song.song) || !std::filesystem::is_regular_file(song.song)) {
            lengths.push_back(0);
            continue;
        }
        try {
            const auto facts =
                DescribeSong(session.Plugin().Extension(), ReadSongFile(song.song), song.song.string());
            if (facts) seconds = facts->endTimeMs / 1000.0;
        } catch (const HostError&) {
        }
        lengths.push_back(seconds);
    }
    return lengths;
}

}  // namespace

ExitCode RenderBatch(Session& session, const std::vector<BatchSong>& songs,
                     const std::filesystem::path& outputFolder, unsigned jobs, const RenderOptions& options)
{
    std::error_code error;
    std::filesystem::create_directories(outputFolder, error);
    if (!std::filesystem::is_directory(outputFolder, error))
        throw HostError(ExitCode::OutputFailed, "cannot create the output folder " + outputFolder.string() +
                                                    "; choose another with -d.");
    const std::vector<std::filesystem::path> outputs = PlanOutputs(songs, outputFolder, options);
    // The songs' tree under the output folder, made before any song starts.
    for (const BatchSong& song : songs) {
        if (song.subfolder.empty()) continue;
        std::filesystem::create_directories(outputFolder / song.subfolder, error);
        if (!std::filesystem::is_directory(outputFolder / song.subfolder, error))
            throw HostError(ExitCode::OutputFailed, "cannot create the output folder " +
                                                        (outputFolder / song.subfolder).string() + ".");
    }
    const auto started = std::chrono::steady_clock::now();
    RenderOptions quiet = options;
    quiet.showProgress = false;
    BatchTotals totals;
    std::optional<BatchProgress> progress;
    progress.emplace(options.showProgress ? SongLengths(session, songs) : std::vector<double>(songs.size()),
                     jobs, options.showProgress);
    totals.progress = &*progress;
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t i; !InterruptRequested() && (i = next++) < songs.size();)
            RenderOne(session, i, songs[i].song, outputs[i], quiet, totals);
    };
    const unsigned workers = std::max(1u, std::min<unsigned>(jobs, songs.size()));
    // Set before any song opens: the first renderers of a batch must not take every processor.
    TellSongsAtOnce(workers);
    std::vector<std::thread> threads;
    for (unsigned k = 0; k < workers; ++k) threads.emplace_back(worker);
    for (auto& thread : threads) thread.join();
    progress.reset();

    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::string interrupted;
    if (InterruptRequested()) {
        const std::size_t untouched =
            songs.size() - static_cast<std::size_t>(totals.written + totals.failed + totals.interrupted);
        interrupted = ", " + std::to_string(totals.interrupted) + " interrupted, " +
                      std::to_string(untouched) + " not started";
    }
    std::printf("%s: %d written, %d failed%s; %s of audio in %.1f s\n", SongCount(songs.size()).c_str(),
                totals.written, totals.failed, interrupted.c_str(),
                FormatSongTime(totals.audioSeconds).c_str(), wall);
    for (const auto& [reason, songNames] : totals.reasons)
        std::fprintf(stderr, "velmidi: %s: %s\n", songNames.c_str(), reason.c_str());
    if (InterruptRequested()) return InterruptCode();
    return totals.failed == 0 ? ExitCode::Ok : ExitCode::SomeSongsFailed;
}

}  // namespace velmidi::host
