// Jobs and the threads that scan them: a job scanned on any thread finds what its segments
// give, pieces counted; the pool ends cleanly with jobs still queued; the thread count obeys
// the CPUs the process may use and QLM_THREADS.
#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include "tests/plain_scanner.h"
#include "tests/program_runner.h"
#include "builder/job_join.h"
#include "builder/scan_jobs.h"
#include "console/texts.h"

namespace qlm {
namespace {

std::unique_ptr<ScanJob> job_of(const std::vector<std::string>& texts) {
    auto job = std::make_unique<ScanJob>(kJobCapacity);
    for (const std::string& text : texts) {
        std::memcpy(job->block.get() + job->used, text.data(), text.size());
        job->segments.push_back({job->used, text.size(), false, 0});
        job->used += text.size();
    }
    return job;
}

// What the plain scanner records from the same text, piece by piece.
std::vector<std::uint8_t> plain_image(const std::vector<std::string>& texts) {
    auto dictionary = allocate_dictionary();
    RecordState state{dictionary.get()};
    for (const std::string& text : texts) {
        std::string previous;
        for_each_piece(text.data(), text.size(), false, ~std::uint64_t{0},
                       [&](const char* line, std::size_t length, bool) {
                           std::string current(line, length);
                           scan_line(state, current.c_str(), previous.c_str());
                           previous = current;
                       });
    }
    return {dictionary->image, dictionary->image + kDictionarySize};
}

TEST(ScanJobs, ThreadsFindWhatThePlainScannerRecords) {
    testing::RandomText random(11);
    std::vector<std::vector<std::string>> texts(24);
    for (auto& job_texts : texts)
        for (int segment = 0; segment < 3; ++segment) {
            std::string text;
            for (int line = 0; line < 50; ++line) text += random.line(80) + "\r\n";
            job_texts.push_back(text);
        }
    std::vector<std::unique_ptr<ScanJob>> jobs;
    for (const auto& job_texts : texts) jobs.push_back(job_of(job_texts));
    {
        WorkerPool pool(4);
        for (auto& job : jobs) pool.hand_over(*job);
        for (auto& job : jobs) pool.wait_for(*job);
    }
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        std::vector<std::uint8_t> found(jobs[i]->found->image, jobs[i]->found->image + kDictionarySize);
        EXPECT_TRUE(found == plain_image(texts[i])) << "job " << i;
        for (const Segment& segment : jobs[i]->segments) EXPECT_EQ(segment.pieces, 50u);
    }
}

TEST(ScanJobs, JoiningSetsOrClearsAndTheJobStartsAfresh) {
    auto job = job_of({to_cp866("дом стоит\r\n")});
    scan_job(*job);
    ASSERT_TRUE(job->found_any);
    auto dictionary = allocate_dictionary();
    RecordState state{dictionary.get()};
    join_found(state, *job);
    EXPECT_TRUE(state.dictionary_changed);
    std::vector<std::uint8_t> joined(dictionary->image, dictionary->image + kDictionarySize);
    EXPECT_TRUE(joined == plain_image({to_cp866("дом стоит\r\n")}));
    EXPECT_EQ(job->used, 0u);
    // Used again, the job finds what its new text gives and nothing of the old.
    std::string other = to_cp866("кот спит\r\n");
    std::memcpy(job->block.get(), other.data(), other.size());
    job->segments.push_back({0, other.size(), false, 0});
    job->used = other.size();
    scan_job(*job);
    std::vector<std::uint8_t> reused(job->found->image, job->found->image + kDictionarySize);
    EXPECT_TRUE(reused == plain_image({other}));

    auto again = job_of({to_cp866("дом стоит\r\n")});
    scan_job(*again);
    state.exclude_mode = true;
    join_found(state, *again);
    EXPECT_TRUE(std::all_of(dictionary->image, dictionary->image + kDictionarySize, [](auto b) { return b == 0; }));
}

// A job that streams a stretch of a file reads it a block at a time: lines across the blocks'
// ends, longer than a piece or than a block, and a last line with no line feed give what the
// plain scanner reads; the text read again for an abort is the stretch.
TEST(ScanJobs, AJobThatStreamsItsTextFindsWhatThePlainScannerReads) {
    testing::RandomText random(23);
    std::string text;
    for (int line = 0; line < 400; ++line) {
        std::size_t longest = line % 25 == 0 ? 3000 : line % 5 == 0 ? 300 : 70;
        text += random.line(longest) + (line % 3 == 0 ? "\n" : "\r\n");
    }
    text += random.line(40);
    testing::ScratchDir scratch;
    std::string path = (scratch / "TEXT.TXT").string();
    std::ofstream(path, std::ios::binary) << text;
    auto file = std::make_shared<const OpenFile>(::open(path.c_str(), O_RDONLY));
    ASSERT_GE(file->fd, 0);
    std::vector<std::uint8_t> expected = plain_image({text});
    std::uint64_t pieces = 0;
    for_each_piece(text.data(), text.size(), false, ~std::uint64_t{0}, [&](const char*, std::size_t, bool) { ++pieces; });

    const RawText whole_text{file, 0, text.size(), TextEncoding::Cp866, true, nullptr};
    for (std::size_t block : {std::size_t{508}, std::size_t{509}, std::size_t{1000}, std::size_t{4096}, kStreamBlock}) {
        ScanJob job(kJobCapacity);
        job.raw_text = whole_text;
        job.segments = {Segment{0, 0, false, 0}};
        job.stream_block = block;
        job.run();
        std::vector<std::uint8_t> found(job.found->image, job.found->image + kDictionarySize);
        EXPECT_TRUE(found == expected) << "blocks of " << block;
        EXPECT_EQ(job.segments[0].pieces, pieces) << "blocks of " << block;
        EXPECT_EQ(read_streamed_text(job), text);
    }
}

TEST(ScanJobs, APoolStoppedWithJobsQueuedEndsAtOnce) {
    std::vector<std::unique_ptr<ScanJob>> jobs;
    for (int i = 0; i < 40; ++i) jobs.push_back(job_of({std::string(200'000, '\xA0')}));
    WorkerPool pool(2);
    for (auto& job : jobs) pool.hand_over(*job);
    pool.stop();
    pool.stop();
}

TEST(ScanJobs, TheThreadsAreTheCpusAllowedCappedByTheEnvironment) {
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    std::size_t cpus = static_cast<std::size_t>(CPU_COUNT(&saved));
    unsetenv("QLM_THREADS");
    EXPECT_EQ(worker_thread_count(), cpus == 1 ? 0 : cpus);
    if (cpus >= 3) {
        setenv("QLM_THREADS", "2", 1);
        EXPECT_EQ(worker_thread_count(), 2u);
    }
    for (const char* ignored : {"0", "x", "", "-3"}) {
        setenv("QLM_THREADS", ignored, 1);
        EXPECT_EQ(worker_thread_count(), cpus == 1 ? 0 : cpus) << '"' << ignored << '"';
    }
    setenv("QLM_THREADS", "1", 1);
    EXPECT_EQ(worker_thread_count(), 0u) << "one thread is the main thread alone";
    unsetenv("QLM_THREADS");

    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &saved)) {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(worker_thread_count(), 0u);
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
}

}  // namespace
}  // namespace qlm
