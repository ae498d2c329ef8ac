// The helper threads of a span render.

#include "synth/span_workers.h"

namespace velmidi::synth {

// Run publishes a call's job and counters under the mutex and raises call_; helpers and caller
// then draw job numbers from next_ until none is left.
SpanWorkers::~SpanWorkers()
{
    StopHelpers();
}

void SpanWorkers::SetThreads(std::uint32_t threads)
{
    // The caller is one of the threads: 4 gives 3 helpers, 0 or 1 gives none.
    const std::uint32_t helpers = threads > 1 ? threads - 1 : 0;
    if (helpers == helpers_.size()) return;
    StopHelpers();
    for (std::uint32_t i = 0; i < helpers; ++i) helpers_.emplace_back([this] { Help(); });
}

void SpanWorkers::StopHelpers()
{
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    work_.notify_all();
    for (std::thread& helper : helpers_) helper.join();
    helpers_.clear();
    // Cleared after the joins, or helpers started later would return at once.
    ending_ = false;
}

// Jobs are taken under the lock and run outside it.
void SpanWorkers::TakeJobs(std::unique_lock<std::mutex>& lock)
{
    while (next_ < jobs_) {
        const std::uint32_t mine = next_++;
        lock.unlock();
        (*job_)(mine);
        lock.lock();
        if (++finished_ == jobs_) done_.notify_all();
    }
}

void SpanWorkers::Help()
{
    std::unique_lock lock(mutex_);
    // A helper first getting the lock after Run raised call_ sits that call out; the others finish
    // it.
    std::uint64_t seen = call_;
    for (;;) {
        work_.wait(lock, [&] { return ending_ || call_ != seen; });
        if (ending_) return;
        seen = call_;
        TakeJobs(lock);
    }
}

void SpanWorkers::Run(std::uint32_t jobs, const std::function<void(std::uint32_t)>& job)
{
    std::unique_lock lock(mutex_);
    job_ = &job;
    jobs_ = jobs;
    next_ = 0;
    finished_ = 0;
    ++call_;
    if (!helpers_.empty()) work_.notify_all();
    TakeJobs(lock);
    // Helpers may still be running jobs they took, and job_ points at the caller's function, so it
    // must outlive them.
    done_.wait(lock, [&] { return finished_ == jobs_; });
    job_ = nullptr;
}

}  // namespace velmidi::synth
