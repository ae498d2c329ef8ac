// One watcher thread for all songs of a run, started with the first one.
#include "hosting/render_watch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

#include "hosting/interrupt.h"
#include "hosting/plugin_reports.h"
#include "platform/platform.h"

namespace velmidi::host {

// Each RenderWatch registers a shared Entry with the single Watcher, whose thread wakes about
// every 50 ms, compares the entry's last progress with its stall limit and kills the children of
// the thread that made the watch. Progress and Rest write only atomics, so a rendering thread does
// not wait for the watcher's lock while it streams. The entry's own mutex guards just the list of
// killed process ids, which Stopped copies out and StoppedRenderers puts into words.
struct RenderWatch::Entry {
    std::uint32_t threadId;
    std::int64_t stallMs;  // 0 = never
    std::atomic<std::int64_t> lastProgressMs;
    std::atomic<double> positionSeconds{0};
    std::atomic<bool> stalled{false};
    std::mutex mutex;  // guards stopped
    std::vector<std::uint32_t> stopped;
};

namespace {

constexpr auto kLook = std::chrono::milliseconds(50);  // an interrupt is acted on this soon
// A last progress this far ahead never counts as a stall.
constexpr std::int64_t kResting = std::numeric_limits<std::int64_t>::max() / 2;

// Steady time, so that setting the system clock cannot look like a stall.
std::int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Kills every child of the entry's thread, remembering which.
void StopRenderers(RenderWatch::Entry& entry)
{
    std::uint32_t pids[64];
    // Capped at the array's size, so a returned total above 64 cannot take the loop past pids.
    const int count = std::min(platform::ChildProcessesOf(entry.threadId, pids, 64), 64);
    for (int i = 0; i < count; ++i) {
        if (!platform::KillChildOf(entry.threadId, pids[i])) continue;
        std::lock_guard lock(entry.mutex);
        // The watcher comes back every round while the stall or interrupt lasts, so the same child
        // may be killed again; its id is kept once.
        if (std::find(entry.stopped.begin(), entry.stopped.end(), pids[i]) == entry.stopped.end())
            entry.stopped.push_back(pids[i]);
    }
}

class Watcher {
public:
    static Watcher& Instance()
    {
        static Watcher watcher;
        return watcher;
    }

    void Add(const std::shared_ptr<RenderWatch::Entry>& entry)
    {
        std::lock_guard lock(mutex_);
        entries_.push_back(entry);
        // Started under the lock, so two first songs cannot both start a thread; Run then waits
        // for the mutex until Add returns.
        if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    }
    void Remove(const std::shared_ptr<RenderWatch::Entry>& entry)
    {
        // Run gives up the mutex only while it waits, so this blocks until a pass in progress
        // ends. Once it returns, nothing more is killed for this entry, whatever its thread starts
        // next.
        std::lock_guard lock(mutex_);
        entries_.erase(std::remove(entries_.begin(), entries_.end(), entry), entries_.end());
    }
    ~Watcher()
    {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        // The lock is released by now: Run must take it again to leave its wait, and join would
        // otherwise hang.
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    void Run()
    {
        std::unique_lock lock(mutex_);
        while (!ending_) {
            wake_.wait_for(lock, kLook);
            const bool interrupted = InterruptRequested();
            const std::int64_t now = NowMs();
            // Killing goes on while the state lasts: a port launched after
            // the first kill is stopped too.
            for (const auto& entry : entries_) {
                // With a limit of 30000 ms and progress at 100000, 130000 is still in time and
                // 130001 is a stall. The flag is not reset by later progress, and an interrupt
                // leaves it unset, so Stalled tells the two apart.
                if (!interrupted && entry->stallMs > 0 && now - entry->lastProgressMs > entry->stallMs)
                    entry->stalled = true;
                if (interrupted || entry->stalled) StopRenderers(*entry);
            }
        }
    }

    std::mutex mutex_;  // guards entries_ and ending_
    std::condition_variable wake_;
    std::vector<std::shared_ptr<RenderWatch::Entry>> entries_;
    bool ending_ = false;
    std::thread thread_;
};

}  // namespace

RenderWatch::RenderWatch(double stallSeconds) : entry_(std::make_shared<Entry>())
{
    // The watch must be made on the thread that starts the renderers, since children are looked up
    // by this id. Add comes last because the watcher may read the plain fields at once.
    entry_->threadId = platform::CurrentThreadId();
    // 2.5 becomes 2500; anything under a millisecond becomes 0, which turns the stall check off.
    entry_->stallMs = static_cast<std::int64_t>(stallSeconds * 1000);
    entry_->lastProgressMs = NowMs();
    Watcher::Instance().Add(entry_);
}

RenderWatch::~RenderWatch()
{
    Watcher::Instance().Remove(entry_);
}

void RenderWatch::Progress(double songSeconds)
{
    entry_->positionSeconds = songSeconds;
    entry_->lastProgressMs = NowMs();
}

void RenderWatch::Rest()
{
    entry_->lastProgressMs = kResting;
}

bool RenderWatch::Stalled() const
{
    return entry_->stalled;
}

double RenderWatch::StalledAtSeconds() const
{
    return entry_->positionSeconds;
}

std::vector<std::uint32_t> RenderWatch::Stopped() const
{
    std::lock_guard lock(entry_->mutex);
    return entry_->stopped;
}

std::string StoppedRenderers(const RenderWatch& watch, const PluginReports& reports,
                             const std::string& rendererName)
{
    for (const PluginReport& report : reports.Lines())
        if (report.kind == mox::DiagnosticKind::RendererLost) return report.line;
    // For a renderer R and stopped processes 41 and 42 this gives "R (process 41 42)".
    std::string which = rendererName;
    which += " (process";
    for (const std::uint32_t pid : watch.Stopped()) {
        // Appended piece by piece: GCC 12 takes a concatenation here for an overlapping copy.
        which += ' ';
        which += std::to_string(pid);
    }
    which += ")";
    return which;
}

}  // namespace velmidi::host
