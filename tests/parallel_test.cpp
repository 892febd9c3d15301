// The worker pool and the ordered jobs: every task run once, results given back in the order
// they were handed in whatever order the threads finish them, never more in flight than
// allowed, and the same with no threads at all.
#include "parallel/ordered_jobs.h"
#include "parallel/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace qlm {
namespace {

struct CountingTask final : PoolTask {
    void run() override { runs.fetch_add(1); }
    std::atomic<int> runs{0};
};

TEST(WorkerPool, RunsEveryTaskOnceAndWaitsForEach) {
    for (std::size_t threads : {0u, 1u, 4u}) {
        std::atomic<int> started{0};
        WorkerPool pool(threads, [&] { started.fetch_add(1); });
        std::vector<CountingTask> tasks(64);
        for (CountingTask& task : tasks) pool.hand_over(task);
        for (CountingTask& task : tasks) {
            pool.wait_for(task);
            EXPECT_TRUE(task.done.load());
            EXPECT_EQ(task.runs.load(), 1) << threads << " threads";
        }
        pool.stop();
        EXPECT_EQ(started.load(), static_cast<int>(threads));
    }
}

// Holds its thread until let go, so that the tasks behind it wait in the queue.
struct GateTask final : PoolTask {
    void run() override {
        running.store(true);
        while (!open.load()) std::this_thread::yield();
    }
    std::atomic<bool> running{false};
    std::atomic<bool> open{false};
};

// A task still waiting is run by the caller, once; one being run is waited for.
TEST(WorkerPool, FinishHereRunsATaskNoThreadHasBegun) {
    for (std::size_t threads : {0u, 1u}) {
        WorkerPool pool(threads);
        GateTask gate;
        std::vector<CountingTask> tasks(8);
        if (threads > 0) {
            pool.hand_over(gate);
            while (!gate.running.load()) std::this_thread::yield();
        }
        for (CountingTask& task : tasks) pool.hand_over(task);
        pool.finish_here(tasks[5]);
        EXPECT_TRUE(tasks[5].done.load());
        EXPECT_EQ(tasks[5].runs.load(), 1) << threads << " threads";
        gate.open.store(true);
        for (CountingTask& task : tasks) {
            pool.finish_here(task);
            EXPECT_EQ(task.runs.load(), 1) << threads << " threads";
        }
        if (threads > 0) pool.wait_for(gate);
    }
}

struct Numbered {
    int number = 0;
    int squared = 0;
};

TEST(OrderedJobs, FinishesInTheOrderHandedInWithNoMoreInFlightThanAllowed) {
    for (std::size_t threads : {0u, 1u, 3u, 8u}) {
        constexpr std::size_t kInFlight = 4;
        std::atomic<int> working{0};
        std::atomic<int> most_working{0};
        std::vector<int> finished;
        {
            std::mt19937 random(7);
            std::vector<int> pauses(500);
            for (int& pause : pauses) pause = static_cast<int>(random() % 200);
            OrderedJobs<Numbered> jobs(
                threads, kInFlight,
                [&](Numbered& job, std::size_t worker) {
                    EXPECT_LT(worker, threads == 0 ? 1 : threads);
                    int now = working.fetch_add(1) + 1;
                    int most = most_working.load();
                    while (now > most && !most_working.compare_exchange_weak(most, now)) {
                    }
                    std::this_thread::sleep_for(std::chrono::microseconds(pauses[job.number]));
                    job.squared = job.number * job.number;
                    working.fetch_sub(1);
                },
                [&](std::unique_ptr<Numbered> job) {
                    EXPECT_EQ(job->squared, job->number * job->number);
                    finished.push_back(job->number);
                });
            for (int i = 0; i < 500; ++i) {
                auto job = std::make_unique<Numbered>();
                job->number = i;
                // Every tenth job is only passed on, unworked, in its place.
                if (i % 10 == 9) job->squared = i * i;
                jobs.hand_in(std::move(job), i % 10 != 9);
            }
        }
        ASSERT_EQ(finished.size(), 500u) << threads << " threads";
        for (int i = 0; i < 500; ++i) EXPECT_EQ(finished[i], i) << threads << " threads";
        EXPECT_LE(most_working.load(), static_cast<int>(kInFlight));
    }
}

TEST(WorkerThreadCount, QlmThreadsCapsTheThreadsButNeverRaisesThem) {
    const char* saved = std::getenv("QLM_THREADS");
    std::string kept = saved ? saved : "";
    ::unsetenv("QLM_THREADS");
    const std::size_t all = worker_thread_count();
    for (const char* cap : {"1", "0", "abc", "2x", "-3", "100000"}) {
        ::setenv("QLM_THREADS", cap, 1);
        std::size_t threads = worker_thread_count();
        if (std::string(cap) == "1") {
            EXPECT_EQ(threads, 0u) << "one thread means none beside the main one";
        } else {
            EXPECT_EQ(threads, all) << cap;
        }
    }
    if (all > 2) {
        ::setenv("QLM_THREADS", "2", 1);
        EXPECT_EQ(worker_thread_count(), 2u);
    }
    if (saved) ::setenv("QLM_THREADS", kept.c_str(), 1); else ::unsetenv("QLM_THREADS");
}

}  // namespace
}  // namespace qlm
