// Reading found files ahead of the walk.
#include "builder/file_prefetch.h"

#include <unistd.h>

#include "builder/found_files.h"
#include "console/open_files.h"
#include "core/fd_io.h"
#include "core/letters.h"
#include "reading/pieces.h"

namespace qlm {

void FilePrefetch::run() {
    int fd = open_regular_file(path, size);
    opened = fd >= 0 && open_file_state(fd, state);
    if (!opened || size > kPrefetchedText) {
        if (opened) ::close(fd);
        return;
    }
    // One byte more than the size: a file that has grown since is left to the walk itself.
    std::string raw(static_cast<std::size_t>(size) + 1, '\0');
    std::size_t got = read_fully(fd, raw.data(), raw.size(), read_failed);
    ::close(fd);
    if (got == raw.size()) return;
    raw.resize(got);
    whole = true;
    if (encoding == TextEncoding::Cp866) {
        text = std::move(raw);
        Utf8Sniffer sniffer;
        sniffer.feed(text);
        sniffer.finish();
        looks_like_utf8 = sniffer.looks_like_russian_utf8();
        if (size >= kShortestText) judgement = judge_text_in_memory(text.data(), text.size(), size);
        if (!read_failed) pieces = count_pieces(text.data(), text.size());
    } else {
        TextConverter converter(encoding);
        converter.convert(raw, text);
        if (!read_failed) converter.finish(text);
        if (text.size() >= kShortestText) judgement = judge_text_in_memory(text.data(), text.size(), text.size());
        if (!read_failed) pieces = count_pieces(text.data(), text.size());
    }
}

void FilePrefetch::refresh() {
    FileState now;
    if (opened && regular_file_state(path, now) && now == state) return;
    FilePrefetch fresh;
    fresh.index = index;
    fresh.path = std::move(path);
    fresh.encoding = encoding;
    fresh.run();
    *this = std::move(fresh);
}

void PrefetchBatch::run() {
    read_after = answers->load();
    for (FilePrefetch& file : files) {
        if (!refreshing)
            file.run();
        else if (!file.taken)
            file.refresh();
    }
    refreshing = false;
}

FilePrefetch ReadAhead::take(const std::vector<std::string>& names, std::size_t current, std::string_view folder) {
    // With no threads to read ahead, the walk reads each file as it comes to it.
    const std::size_t batch_size = window_ == 0 ? 1 : 8;
    while (!batches_.empty() && batches_.front()->files.back().index < current) batches_.pop_front();
    std::size_t next = batches_.empty() ? current : batches_.back()->files.back().index + 1;
    while (next < names.size() && batches_.size() <= window_) {
        auto batch = std::make_unique<PrefetchBatch>();
        for (; next < names.size() && batch->files.size() < batch_size; ++next) {
            if (skips_backups_ && ends_in_bak(names[next])) continue;
            FilePrefetch& file = batch->files.emplace_back();
            file.index = next;
            file.path = std::string(folder) + names[next];
            upper_case_latin(file.path);
            file.encoding = encoding_;
        }
        batch->answers = &answers_;
        if (batch->files.empty()) break;
        pool_.hand_over(*batch);
        batches_.push_back(std::move(batch));
    }
    PrefetchBatch& batch = *batches_.front();
    // Behind the scans in the queue, it is read here rather than waited for.
    pool_.finish_here(batch);
    if (stale(batch)) {
        batch.refreshing = true;
        batch.run();
    }
    // Taken out of its batch, which a question may hand over again for the rest.
    for (FilePrefetch& file : batch.files) {
        if (file.index == current) {
            file.taken = true;
            return std::move(file);
        }
    }
    // Never: the current name is not passed over and is in the first batch.
    return std::move(batch.files.front());
}


}  // namespace qlm
