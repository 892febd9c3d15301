// The worker pool's threads, and how many of them a run takes.
#include "parallel/worker_pool.h"

#include <sched.h>

#include <algorithm>
#include <cstdlib>

namespace qlm {

WorkerPool::WorkerPool(std::size_t threads, std::function<void()> on_start) {
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this, on_start] { work(on_start); });
}

WorkerPool::~WorkerPool() { stop(); }

void WorkerPool::hand_over(PoolTask& task) {
    if (threads_.empty()) {
        task.run();
        task.done.store(true);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        task.done.store(false);
        queue_.push_back(&task);
    }
    job_waiting_.notify_one();
}

void WorkerPool::wait_for(PoolTask& task) {
    if (threads_.empty()) return;
    std::unique_lock<std::mutex> guard(lock_);
    job_done_.wait(guard, [&] { return task.done.load(); });
}

void WorkerPool::finish_here(PoolTask& task) {
    if (threads_.empty()) return;
    {
        std::unique_lock<std::mutex> guard(lock_);
        auto waiting = std::find(queue_.begin(), queue_.end(), &task);
        if (waiting == queue_.end()) {
            job_done_.wait(guard, [&] { return task.done.load(); });
            return;
        }
        queue_.erase(waiting);
    }
    task.run();
    std::lock_guard<std::mutex> guard(lock_);
    task.done.store(true, std::memory_order_release);
}

void WorkerPool::stop() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (stopping_) return;
        stopping_ = true;
        queue_.clear();
    }
    job_waiting_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void WorkerPool::work(const std::function<void()>& on_start) {
    if (on_start) on_start();
    for (;;) {
        PoolTask* task = nullptr;
        {
            std::unique_lock<std::mutex> guard(lock_);
            job_waiting_.wait(guard, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            task = queue_.front();
            queue_.pop_front();
        }
        task->run();
        {
            std::lock_guard<std::mutex> guard(lock_);
            task->done.store(true, std::memory_order_release);
        }
        job_done_.notify_all();
    }
}

std::size_t worker_thread_count() {
    std::size_t cpus = 1;
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) cpus = static_cast<std::size_t>(CPU_COUNT(&set));
    if (const char* cap = std::getenv("QLM_THREADS")) {
        char* end = nullptr;
        unsigned long value = std::strtoul(cap, &end, 10);
        if (end != cap && *end == '\0' && value >= 1 && value < cpus) cpus = value;
    }
    return cpus <= 1 ? 0 : cpus;
}

}  // namespace qlm
