// The two walks over the texts. A text that cannot be read from its start a second time
// (standard input, a pipe) is copied to a temporary file before the first; every text is
// opened before either walk, so that one that cannot be read stops the run before any work.
#include "qlm/evaluate_run.h"

#include "core/fd_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "qlm/chunk_reader.h"
#include "parallel/ordered_jobs.h"
#include "qlm/output.h"

namespace qlm {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// A text as both walks read it: a regular file by its name, anything else from a copy.
struct Source {
    std::string name;  // as shown: the path given, or "-"
    std::unique_ptr<std::FILE, FileCloser> copy;
};

// Copies everything from fd to a new temporary file; the error's number, or 0.
int copy_to_temporary(int fd, Source& source) {
    source.copy.reset(std::tmpfile());
    if (!source.copy) return errno;
    const int out = fileno(source.copy.get());
    std::string block(ChunkReader::kReadSize, '\0');
    for (;;) {
        const ssize_t n = read_some(fd, block.data(), block.size());
        if (n < 0) return errno;
        if (n == 0) return 0;
        if (!write_fully(out, block.data(), static_cast<std::size_t>(n))) return errno;
    }
}

// Gives the message of the text's error line, empty when it can be read.
std::string prepare(Source& source) {
    if (source.name == "-") {
        const int error = copy_to_temporary(STDIN_FILENO, source);
        return error != 0 ? std::strerror(error) : std::string();
    }
    const int fd = ::open(source.name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    struct stat status;
    int error = ::fstat(fd, &status) != 0 ? errno : 0;
    if (error == 0 && S_ISDIR(status.st_mode)) error = EISDIR;
    if (error == 0 && !S_ISREG(status.st_mode)) error = copy_to_temporary(fd, source);
    ::close(fd);
    return error != 0 ? std::strerror(error) : std::string();
}

// The text from its start, for one walk: the descriptor and whether the walk must close it.
struct OpenText {
    int fd = -1;
    bool owned = false;
    int error = 0;
};

OpenText open_text(const Source& source) {
    OpenText text;
    if (source.copy) {
        text.fd = fileno(source.copy.get());
        if (::lseek(text.fd, 0, SEEK_SET) != 0) text.error = errno;
        return text;
    }
    text.fd = ::open(source.name.c_str(), O_RDONLY | O_CLOEXEC);
    text.owned = text.fd >= 0;
    if (text.fd < 0) text.error = errno;
    return text;
}

struct Chunk {
    TextBlock input;
    bool starts_text = false;
    std::uint64_t first_line = 1;
    ChunkEvaluation evaluation;
};

using SpareChunks = SpareJobs<Chunk>;

// Cuts every text into chunks and hands them in; false, after the error line, when a text
// could not be read.
bool read_texts(const std::vector<Source>& sources, std::size_t chunk_size, OrderedJobs<Chunk>& jobs,
                SpareChunks& spare) {
    for (const Source& source : sources) {
        OpenText text = open_text(source);
        if (text.error != 0) {
            report_error(source.name, std::strerror(text.error));
            return false;
        }
        ChunkReader reader(text.fd, chunk_size);
        std::uint64_t line = 1;
        bool first = true;
        for (;;) {
            std::unique_ptr<Chunk> chunk = spare.take();
            if (!reader.next(chunk->input)) {
                spare.give_back(std::move(chunk));
                break;
            }
            chunk->starts_text = first;
            chunk->first_line = line;
            const std::string_view input = chunk->input.view();
            line += static_cast<std::uint64_t>(std::count(input.begin(), input.end(), '\n'));
            first = false;
            jobs.hand_in(std::move(chunk));
        }
        if (text.owned) ::close(text.fd);
        if (reader.error() != 0) {
            report_error(source.name, std::strerror(reader.error()));
            return false;
        }
    }
    return true;
}

std::size_t in_flight(std::size_t threads) { return 2 * threads + 2; }

// The first walk: every word of the texts, each thread gathering its own share.
bool gather_text_words(const std::vector<Source>& sources, const EvaluateOptions& options, WordSet& words) {
    struct Gatherer {
        explicit Gatherer(TextEncoding encoding) : decoder(encoding) {}
        ChunkDecoder decoder;
        WordSet words;
    };
    std::vector<std::unique_ptr<Gatherer>> gatherers;
    for (std::size_t i = 0; i < std::max<std::size_t>(options.threads, 1); ++i)
        gatherers.push_back(std::make_unique<Gatherer>(options.encoding));
    bool read = false;
    SpareChunks spare;
    {
        OrderedJobs<Chunk> jobs(
            options.threads, in_flight(options.threads),
            [&](Chunk& chunk, std::size_t worker) {
                gather_words(chunk.input.view(), gatherers[worker]->decoder, gatherers[worker]->words);
            },
            [&](std::unique_ptr<Chunk> chunk) { spare.give_back(std::move(chunk)); });
        read = read_texts(sources, options.chunk_size, jobs, spare);
        jobs.close();
    }
    for (auto& gatherer : gatherers) words.merge(gatherer->words);
    words.freeze();
    return read;
}

// The second walk: the figures, added up in text order.
bool evaluate_walk(const std::vector<Source>& sources, const Dictionary& dictionary, const EvaluateOptions& options,
                   const WordSet& words, EvaluationCounts& counts) {
    struct Evaluator {
        Evaluator(TextEncoding encoding, const Dictionary& dictionary) : decoder(encoding), judge(dictionary) {}
        ChunkDecoder decoder;
        WordJudge judge;
    };
    std::vector<std::unique_ptr<Evaluator>> evaluators;
    for (std::size_t i = 0; i < std::max<std::size_t>(options.threads, 1); ++i)
        evaluators.push_back(std::make_unique<Evaluator>(options.encoding, dictionary));
    const TypoSettings settings{&words, options.seed, options.typos, options.follow_up, options.memory};
    bool broken_word = false;
    bool read = false;
    SpareChunks spare;
    {
        OrderedJobs<Chunk> jobs(
            options.threads, in_flight(options.threads),
            [&](Chunk& chunk, std::size_t worker) {
                evaluate_chunk(chunk.input.view(), chunk.first_line, settings, evaluators[worker]->decoder,
                               evaluators[worker]->judge, chunk.evaluation);
            },
            [&](std::unique_ptr<Chunk> chunk) {
                if (chunk->starts_text) broken_word = false;
                counts += chunk->evaluation.first_piece[broken_word ? 1 : 0];
                counts += chunk->evaluation.rest;
                if (options.typo_list != nullptr) {
                    options.typo_list->write(chunk->evaluation.first_piece_typos[broken_word ? 1 : 0]);
                    options.typo_list->write(chunk->evaluation.rest_typos);
                }
                broken_word = chunk->evaluation.ends_in_broken_word;
                spare.give_back(std::move(chunk));
            });
        read = read_texts(sources, options.chunk_size, jobs, spare);
        jobs.close();
    }
    return read;
}

}  // namespace

EvaluateResult evaluate_texts(const Dictionary& dictionary, const EvaluateOptions& options) {
    EvaluateResult result;
    std::vector<Source> sources(options.files.size());
    bool readable = true;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        sources[i].name = options.files[i];
        const std::string error = prepare(sources[i]);
        if (!error.empty()) {
            report_error(sources[i].name, error);
            readable = false;
        }
    }
    if (!readable) return result;

    // With no typos to make, no typo needs the words of the texts.
    WordSet words;
    if (options.typos != 0 && !gather_text_words(sources, options, words)) return result;
    result.ok = evaluate_walk(sources, dictionary, options, words, result.counts);
    return result;
}

}  // namespace qlm
