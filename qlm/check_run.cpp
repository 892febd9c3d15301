// The reading thread cuts each text into chunks at line ends and numbers their lines; the
// jobs judge them; the finisher writes them in order, choosing each chunk's first line as
// the chunk before it ended, and passes on the read errors in their places.
#include "qlm/check_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "qlm/chunk_reader.h"
#include "parallel/ordered_jobs.h"

namespace qlm {

namespace {

struct CheckJob {
    std::size_t file = 0;
    bool starts_file = false;
    TextBlock input;
    ChunkPlace place;
    std::string error;  // instead of a chunk: the error line's message
    ChunkVerdict verdict;
};

using SpareCheckJobs = SpareJobs<CheckJob>;

// Each thread's own decoder and judge, and its questions to the memory where there is one.
struct Worker {
    Worker(TextEncoding encoding, const Dictionary& dictionary, const SpellingMemory& memory,
           SharedJudgements* judgements)
        : decoder(encoding), judge(dictionary) {
        if (judgements != nullptr) memory_check = std::make_unique<MemoryCheck>(memory, *judgements);
    }
    ChunkDecoder decoder;
    WordJudge judge;
    std::unique_ptr<MemoryCheck> memory_check;
};

// Writes the jobs' verdicts in order and adds up what they found.
class VerdictWriter {
public:
    VerdictWriter(const std::vector<std::string>& names, Output& output) : names_(names), output_(output) {}

    void finish(CheckJob& job) {
        if (job.starts_file) broken_word_ = false;
        if (!job.error.empty()) {
            output_.flush();
            report_error(names_[job.file], job.error);
            failed_ = true;
            return;
        }
        const ChunkVerdict& verdict = job.verdict;
        const int first = broken_word_ ? 1 : 0;
        output_.write(verdict.first_line_output[first]);
        counts_ += verdict.first_line_counts[first];
        output_.write(verdict.output);
        counts_ += verdict.counts;
        broken_word_ = verdict.ends_in_broken_word;
    }
    const CheckCounts& counts() const { return counts_; }
    bool failed() const { return failed_; }

private:
    const std::vector<std::string>& names_;
    Output& output_;
    CheckCounts counts_;
    bool broken_word_ = false;
    bool failed_ = false;
};

void write_summary(const CheckCounts& counts) {
    const std::string summary = "words " + std::to_string(counts.words) + "\njudged " +
                                std::to_string(counts.judged) + "\nknown " + std::to_string(counts.known) +
                                "\nunknown " + std::to_string(counts.unknown) + "\n";
    [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, summary.data(), summary.size());
}

// Cuts one text into jobs; a text that cannot be opened or read gets a job with its error.
void read_text(std::size_t file, const std::string& name, const CheckOptions& options,
               OrderedJobs<CheckJob>& jobs, SpareCheckJobs& spare) {
    const bool standard_input = name == "-";
    const int fd = standard_input ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    auto error_job = [&](int error) {
        std::unique_ptr<CheckJob> job = spare.take();
        job->file = file;
        job->starts_file = true;
        job->error = std::strerror(error);
        jobs.hand_in(std::move(job), false);
    };
    if (fd < 0) {
        error_job(errno);
        return;
    }
    ChunkReader reader(fd, options.chunk_size);
    std::uint64_t line = 1;
    bool first = true;
    for (;;) {
        std::unique_ptr<CheckJob> job = spare.take();
        if (!reader.next(job->input)) {
            spare.give_back(std::move(job));
            break;
        }
        job->file = file;
        job->starts_file = first;
        job->place.first_line = line;
        job->place.starts_text = first;
        const std::string_view input = job->input.view();
        line += static_cast<std::uint64_t>(std::count(input.begin(), input.end(), '\n'));
        first = false;
        jobs.hand_in(std::move(job));
    }
    if (reader.error() != 0) error_job(reader.error());
    if (!standard_input) ::close(fd);
}

}  // namespace

CheckResult check_texts(const Dictionary& dictionary, const CheckOptions& options, Output& output) {
    std::vector<std::string> names = options.files;
    if (names.empty()) names.push_back("-");

    // The workers' judgements by the memory, shared by them all.
    std::unique_ptr<SharedJudgements> judgements;
    if (options.memory.words != nullptr) judgements = std::make_unique<SharedJudgements>();
    std::vector<std::unique_ptr<Worker>> workers;
    for (std::size_t i = 0; i < std::max<std::size_t>(options.threads, 1); ++i)
        workers.push_back(std::make_unique<Worker>(options.encoding, dictionary, options.memory, judgements.get()));
    VerdictWriter writer(names, output);
    SpareCheckJobs spare;
    {
        OrderedJobs<CheckJob> jobs(
            options.threads, 2 * options.threads + 2,
            [&](CheckJob& job, std::size_t worker) {
                const CheckSettings settings{names[job.file], options.explain, options.suggest};
                Worker& own = *workers[worker];
                judge_chunk(job.input.view(), job.place, settings, own.decoder, own.judge, job.verdict,
                            own.memory_check.get());
            },
            [&](std::unique_ptr<CheckJob> job) {
                writer.finish(*job);
                job->error.clear();
                job->verdict.clear();
                spare.give_back(std::move(job));
            });
        for (std::size_t file = 0; file < names.size(); ++file) read_text(file, names[file], options, jobs, spare);
        jobs.close();
    }
    const bool output_good = finish_output(output);
    if (options.summary) write_summary(writer.counts());
    CheckResult result;
    result.counts = writer.counts();
    if (writer.failed() || !output_good)
        result.exit_code = 2;
    else
        result.exit_code = result.counts.unknown != 0 ? 1 : 0;
    return result;
}

}  // namespace qlm
