// The one pool of worker threads: tasks handed over in order, each run by whichever thread
// is free, and waited for one by one. What a task does, and in what order its results are
// used, is its owner's; ordered_jobs.h gives results back in order on top of threads of its
// own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qlm {

// Work that a thread of the pool can do; done is set when it is over.
struct PoolTask {
    virtual ~PoolTask() = default;
    virtual void run() = 0;
    std::atomic<bool> done{false};  // set under the pool's lock
};

// Threads that run tasks as they are handed over. With no threads, a task is run at once by
// the thread that hands it over.
class WorkerPool {
public:
    // Each thread runs on_start first, before it takes a task: what a thread works with is
    // then made as it starts, whichever tasks it happens to get.
    explicit WorkerPool(std::size_t threads, std::function<void()> on_start = {});
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void hand_over(PoolTask& task);
    void wait_for(PoolTask& task);
    // As wait_for, but a task that no thread has begun is taken back and run by the caller.
    void finish_here(PoolTask& task);
    // Lets every thread finish its job in hand and end; jobs not yet begun stay undone.
    void stop();
    std::size_t threads() const { return threads_.size(); }

private:
    void work(const std::function<void()>& on_start);

    std::mutex lock_;
    std::condition_variable job_waiting_;
    std::condition_variable job_done_;
    std::deque<PoolTask*> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// How many threads scan: the CPUs that the process may run on, capped by QLM_THREADS; one
// CPU means none beside the main thread.
std::size_t worker_thread_count();

}  // namespace qlm
