// The read-ahead of the walk on every core: the files of the next names opened, and when
// small enough read whole and judged, by the pool's threads ahead of the walk, which then has
// only to say what was found, in its order. What the walk does with a file, and when a text
// is too short or not Russian, is the walk's (text_walk.h).
#pragma once

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "builder/screening.h"
#include "console/file_state.h"
#include "core/text_encoding.h"
#include "parallel/worker_pool.h"

namespace qlm {

// The files a prefetch reads whole; a larger one is only opened to see that it opens.
inline constexpr std::uint64_t kPrefetchedText = 64 * 1024;

// A text's pieces before they are counted.
inline constexpr std::uint64_t kUncountedPieces = ~std::uint64_t{0};

// One found file as a thread ahead of the walk found it.
struct FilePrefetch {
    void run();
    // After a question: kept when the file is as it was when it was read, read anew otherwise.
    void refresh();

    std::size_t index = 0;  // among the names of the search
    std::string path;
    TextEncoding encoding = TextEncoding::Cp866;
    bool opened = false;
    std::uint64_t size = 0;  // as the file system gives it
    bool whole = false;      // text holds all of it (converted, in another encoding)
    bool read_failed = false;
    std::string text;
    Judgement judgement;
    bool looks_like_utf8 = false;  // read as CP866, it is Russian UTF-8
    std::uint64_t pieces = kUncountedPieces;  // of a text read whole without a fault
    FileState state;     // as it was opened, before it was read
    bool taken = false;  // by the walk, out of its batch
};

// Files read ahead a few at a time, so that handing them over costs little beside them.
struct PrefetchBatch final : PoolTask {
    void run() override;
    std::vector<FilePrefetch> files;
    const std::atomic<std::uint64_t>* answers = nullptr;  // the walk's count of answered questions
    std::uint64_t read_after = 0;  // answers counted when the reading began
    bool refreshing = false;       // run again after a question
};

// The batches of the coming names, in order, a window of them ahead of the walk.
class ReadAhead {
public:
    // window: the batches kept going ahead of the walk (0: each file is read as it comes).
    ReadAhead(WorkerPool& pool, std::size_t window, TextEncoding encoding)
        : pool_(pool), window_(window), encoding_(encoding) {}
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Backups (names ending in BAK) are passed over by the walk: none is read ahead.
    void skip_backups(bool skips) { skips_backups_ = skips; }
    // The file of names[current], folder in front of its name, with the reading of the next
    // names set going.
    FilePrefetch take(const std::vector<std::string>& names, std::size_t current, std::string_view folder);
    // A question has been answered: what was read before it is looked at again before it
    // is used, and read anew where the file has changed.
    void note_answer() { answers_.fetch_add(1); }

private:
    bool stale(const PrefetchBatch& batch) const { return batch.read_after != answers_.load(); }

    WorkerPool& pool_;
    const std::size_t window_;
    const TextEncoding encoding_;
    bool skips_backups_ = true;
    std::atomic<std::uint64_t> answers_{0};
    std::deque<std::unique_ptr<PrefetchBatch>> batches_;
};

}  // namespace qlm
