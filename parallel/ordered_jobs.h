// Jobs handed in in order, worked on by threads in any order, and finished one at a time in
// the order they were handed in (by a thread of their own), so that what the jobs write
// comes out as one thread would write it. At most a given number are in flight at once.
// With no threads, each job is worked on and finished at once by the thread handing it in.
// The finisher is given the job itself, to keep for another use or to drop.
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
    using Finish = std::function<void(std::unique_ptr<Job>)>;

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
            finish_(std::move(job));
            return;
        }
        std::unique_lock<std::mutex> lock(lock_);
        room_.wait(lock, [this] { return entries_.size() < in_flight_; });
        entries_.push_back({std::move(job), needs_work ? Waiting : Done});
        const bool first = entries_.size() == 1;
        lock.unlock();
        if (needs_work) work_waiting_.notify_one();
        if (!needs_work && first) front_done_.notify_one();
    }

    // Waits until every job handed in is finished, and ends the threads.
    void close() {
        {
            std::lock_guard<std::mutex> lock(lock_);
            closing_ = true;
        }
        work_waiting_.notify_all();
        front_done_.notify_all();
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
            work_waiting_.wait(lock, [&] { return (entry = first_waiting()) != nullptr || closing_; });
            if (entry == nullptr) return;
            entry->state = Working;
            Job& job = *entry->job;
            lock.unlock();
            work_(job, worker);
            lock.lock();
            // A deque keeps its elements in place as others come and go at its ends.
            entry->state = Done;
            if (entry == &entries_.front()) front_done_.notify_one();
        }
    }

    void finish_loop() {
        std::unique_lock<std::mutex> lock(lock_);
        for (;;) {
            front_done_.wait(lock, [this] {
                return (!entries_.empty() && entries_.front().state == Done) || (closing_ && entries_.empty());
            });
            if (entries_.empty()) return;
            std::unique_ptr<Job> job = std::move(entries_.front().job);
            entries_.pop_front();
            room_.notify_one();
            lock.unlock();
            finish_(std::move(job));
            lock.lock();
        }
    }

    const std::size_t in_flight_;
    Work work_;
    Finish finish_;
    std::mutex lock_;
    std::condition_variable work_waiting_;  // a job waits for a worker
    std::condition_variable front_done_;    // the first job in line may be finished
    std::condition_variable room_;          // fewer than in_flight jobs are in line
    std::deque<Entry> entries_;
    bool closing_ = false;
    std::vector<std::thread> workers_;
    std::thread finisher_;
};

// Jobs done with, kept with their memory for the next chunks: fresh memory for every chunk
// would cost the kernel more than the reading does.
template <typename Job>
class SpareJobs {
public:
    std::unique_ptr<Job> take() {
        std::lock_guard<std::mutex> lock(lock_);
        if (jobs_.empty()) return std::make_unique<Job>();
        std::unique_ptr<Job> job = std::move(jobs_.back());
        jobs_.pop_back();
        return job;
    }
    void give_back(std::unique_ptr<Job> job) {
        std::lock_guard<std::mutex> lock(lock_);
        jobs_.push_back(std::move(job));
    }

private:
    std::mutex lock_;
    std::vector<std::unique_ptr<Job>> jobs_;
};

}  // namespace qlm
