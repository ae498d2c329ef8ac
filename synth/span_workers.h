#pragma once
// Helper threads that run the jobs of one call side by side: each thread,
// the caller's included, takes the next job not yet taken until none is
// left, and the call returns when every job is done. Which thread runs a job
// never changes what the job does, so the result does not depend on how many
// threads there are.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velmidi::synth {

class SpanWorkers {
public:
    SpanWorkers() = default;
    ~SpanWorkers();
    SpanWorkers(const SpanWorkers&) = delete;
    SpanWorkers& operator=(const SpanWorkers&) = delete;

    // threads in all, the caller's included (at least 1); helpers start and end to match.
    void SetThreads(std::uint32_t threads);
    std::uint32_t Threads() const { return static_cast<std::uint32_t>(helpers_.size()) + 1; }
    // Runs job(0) ... job(jobs - 1), each once.
    void Run(std::uint32_t jobs, const std::function<void(std::uint32_t)>& job);

private:
    void Help();
    void TakeJobs(std::unique_lock<std::mutex>& lock);
    void StopHelpers();

    std::vector<std::thread> helpers_;
    std::mutex mutex_;
    std::condition_variable work_;  // a new call's jobs, or the end
    std::condition_variable done_;  // the last job of a call finished
    const std::function<void(std::uint32_t)>* job_ = nullptr;
    std::uint32_t jobs_ = 0;
    std::uint32_t next_ = 0;      // the next job to take
    std::uint32_t finished_ = 0;  // jobs of this call done
    std::uint64_t call_ = 0;      // counts the calls, so a helper takes each call's jobs once
    bool ending_ = false;
};

}  // namespace velmidi::synth
