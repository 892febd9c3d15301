// Jobs handed in in order, worked on by threads in any order, and finished one at a time in
// the order they were handed in (by a thread of their own), so that what the jobs write
// comes out as one thread would write it. At most a given number are in flight at once.
// With no threads, each job is worked on and finished at once by the thread handing it in.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qlm {

template <typename Job>
class OrderedJobs {
public:
    // work(job, worker) runs on worker number 0 .. threads - 1 (0 with no threads).
    using Work = std::function<void(Job&, std::size_t)>;
    using Finish = std::function<void(Job&)>;

    OrderedJobs(std::size_t threads, std::size_t in_flight, Work work, Finish finish)
        : in_flight_(in_flight < 1 ? 1 : in_flight), work_(std::move(work)), finish_(std::move(finish)) {
        if (threads == 0) return;
        for (std::size_t i = 0; i < threads; ++i) workers_.emplace_back([this, i] { work_loop(i); });
        finisher_ = std::thread([this] { finish_loop(); });
    }
    OrderedJobs(const OrderedJobs&) = delete;
    OrderedJobs& operator=(const OrderedJobs&) = delete;
    ~OrderedJobs() { close(); }

    // A job that needs no work (a message to pass on in its place) is only finished.
    void hand_in(std::unique_ptr<Job> job, bool needs_work = true) {
        if (workers_.empty()) {
            if (needs_work) work_(*job, 0);
            finish_(*job);
            return;
        }
        std::unique_lock<std::mutex> lock(lock_);
        changed_.wait(lock, [this] { return entries_.size() < in_flight_; });
        entries_.push_back({std::move(job), needs_work ? Waiting : Done});
        changed_.notify_all();
    }

    // Waits until every job handed in is finished, and ends the threads.
    void close() {
        {
            std::lock_guard<std::mutex> lock(lock_);
            closing_ = true;
        }
        changed_.notify_all();
        for (std::thread& worker : workers_) worker.join();
        workers_.clear();
        if (finisher_.joinable()) finisher_.join();
    }

private:
    enum State { Waiting, Working, Done };
    struct Entry {
        std::unique_ptr<Job> job;
        State state;
    };

    Entry* first_waiting() {
        for (Entry& entry : entries_)
            if (entry.state == Waiting) return &entry;
        return nullptr;
    }

    void work_loop(std::size_t worker) {
        std::unique_lock<std::mutex> lock(lock_);
        for (;;) {
            Entry* entry = nullptr;
            changed_.wait(lock, [&] { return (entry = first_waiting()) != nullptr || closing_; });
            if (entry == nullptr) return;
            entry->state = Working;
            Job& job = *entry->job;
            lock.unlock();
            work_(job, worker);
            lock.lock();
            // A deque keeps its elements in place as others come and go at its ends.
            entry->state = Done;
            changed_.notify_all();
        }
    }

    void finish_loop() {
        std::unique_lock<std::mutex> lock(lock_);
        for (;;) {
            changed_.wait(lock, [this] {
                return (!entries_.empty() && entries_.front().state == Done) || (closing_ && entries_.empty());
            });
            if (entries_.empty()) return;
            std::unique_ptr<Job> job = std::move(entries_.front().job);
            entries_.pop_front();
            changed_.notify_all();
            lock.unlock();
            finish_(*job);
            lock.lock();
        }
    }

    const std::size_t in_flight_;
    Work work_;
    Finish finish_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Entry> entries_;
    bool closing_ = false;
    std::vector<std::thread> workers_;
    std::thread finisher_;
};

}  // namespace qlm
