/*
 * Splits a loop into ranges that pool threads and the calling thread claim from a shared counter.
 * parallelFor builds a job on its own stack and either runs it alone or queues it; workers join
 * the job at the front of the queue. The caller works too, then withdraws the job and waits until
 * no worker is inside it, after which a stored exception is rethrown.
 */
#include "engine/thread_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/thread_pool_seam.h"

namespace engine {
namespace {

struct Job {
    const std::function<void(std::size_t, std::size_t)>* body = nullptr;
    std::size_t count = 0;
    std::size_t grain = 1;
    std::size_t ranges = 0;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error;  // written once, by whoever sets `failed` first
    int users = 0;             // pool threads inside runRanges; guarded by the pool mutex
};

// fetch_add hands each index to one thread. After a failure the remaining indices are still
// claimed but their bodies are skipped.
void runRanges(Job& job) {
    for (;;) {
        const std::size_t index = job.next.fetch_add(1);
        if (index >= job.ranges) return;
        if (job.failed.load()) continue;
        const std::size_t begin = index * job.grain;
        const std::size_t end = std::min(job.count, begin + job.grain);
        try {
            (*job.body)(begin, end);
        } catch (...) {
            // Only the thread that flips the flag stores its exception; later ones are dropped.
            // The error is read once all users have left, so its being written after the flag does
            // no harm.
            bool expected = false;
            if (job.failed.compare_exchange_strong(expected, true)) job.error = std::current_exception();
        }
    }
}

class Pool {
public:
    Pool() {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        try {
            threads_.reserve(cores - 1);
            for (unsigned i = 1; i < cores; ++i) threads_.emplace_back([this] { workerLoop(); });
        } catch (...) {
            // A thread or its storage could not be had: end the ones already
            // started, so that no joinable thread is destroyed, and let the
            // caller see the failure.
            stop();
            throw;
        }
    }
    ~Pool() { stop(); }

    std::size_t concurrency() const { return threads_.size() + 1; }

    void run(Job& job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(&job);
        }
        workAvailable_.notify_all();
        runRanges(job);
        std::unique_lock lock(mutex_);
        // Once the job is out of the queue no further worker can join, so users can only fall.
        // Returning before it reaches zero would leave workers with a dead stack object.
        removeJob(&job);
        jobIdle_.wait(lock, [&] { return job.users == 0; });
    }

private:
    void stop() {
        {
            std::lock_guard lock(mutex_);
            // Set under the mutex so that a worker about to wait cannot miss the wake-up.
            stopping_ = true;
        }
        workAvailable_.notify_all();
        for (auto& t : threads_) t.join();
        threads_.clear();
    }

    void workerLoop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            workAvailable_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            Job* job = jobs_.front();
            // Counted before the mutex is released, so the caller cannot see zero while this
            // worker is entering.
            ++job->users;
            lock.unlock();
            runRanges(*job);
            lock.lock();
            removeJob(job);  // every range is claimed: nobody else need join it
            if (--job->users == 0) jobIdle_.notify_all();
        }
    }

    void removeJob(Job* job) {
        auto it = std::find(jobs_.begin(), jobs_.end(), job);
        // The caller or another worker may have removed the job already.
        if (it != jobs_.end()) jobs_.erase(it);
    }

    std::mutex mutex_;
    std::condition_variable workAvailable_;
    std::condition_variable jobIdle_;
    std::deque<Job*> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

Pool& pool() {
    static Pool instance;
    return instance;
}

}  // namespace

void parallelFor(std::size_t count, std::size_t grain,
                 const std::function<void(std::size_t, std::size_t)>& body) {
    if (count == 0) return;
    grain = std::max<std::size_t>(grain, 1);
    Job job;
    job.body = &body;
    job.count = count;
    job.grain = grain;
    // Rounds up: 10 items with grain 4 make 3 ranges, the last being [8, 10).
    job.ranges = (count + grain - 1) / grain;
    const bool onCaller = parallelForRunsOnCaller && parallelForRunsOnCaller();
    // The pool is asked last, so a single range does not start its threads.
    if (job.ranges == 1 || onCaller || pool().concurrency() == 1) {
        runRanges(job);
    } else {
        pool().run(job);
    }
    if (job.failed.load()) std::rethrow_exception(job.error);
}

std::size_t concurrency() { return pool().concurrency(); }

}  // namespace engine
