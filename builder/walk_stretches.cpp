// The walk's large texts, scanned stretch by stretch: in CP866 each stretch streamed by the
// thread that scans it; in another encoding measured on every core first, then each stretch
// read and converted by the thread that scans it. Where the cuts fall is text_stretches.h's;
// small texts are the rest of the walk's (text_walk.cpp).
#include "builder/text_walk.h"

#include <algorithm>
#include <memory>

#include "builder/text_stretches.h"
#include "core/fd_io.h"

namespace qlm {

namespace {
// Below this a stretch costs more to hand over and join than it saves.
constexpr std::uint64_t kSmallestStretch = 16 * 1024;
constexpr std::uint64_t kEvenStretch = 1024 * 1024;
constexpr std::uint64_t kLargestStretch = 8 * 1024 * 1024;
}  // namespace

std::uint64_t TextWalk::stretch() const {
    if (!converted()) {
        // Streamed by the thread that scans it, a stretch is limited by no job: as many as the
        // jobs in flight, four times as many for a text large enough for the threads to be
        // kept even, each at least a few lines and at most what an abort reads again at once.
        std::uint64_t jobs = jobs_in_flight_limit_;
        std::uint64_t spread = (run_.text_file_size + jobs - 1) / jobs;
        std::uint64_t even = std::max(kEvenStretch, (run_.text_file_size + 4 * jobs - 1) / (4 * jobs));
        std::uint64_t smallest = std::min<std::uint64_t>(kSmallestStretch, std::max(job_capacity_ / 2, kPieceLength));
        return std::clamp(std::min(spread, even), smallest, kLargestStretch);
    }
    // A stretch runs to the first line feed after its size, and must fit a job converted: an
    // eighth of the job is left for the line that it ends in.
    std::uint64_t most = TextConverter(run_.text_encoding).max_output(job_capacity_) / job_capacity_ > 1
                             ? job_capacity_ / 6
                             : job_capacity_ - job_capacity_ / 8;
    // A text is spread over every job that may be in flight: each thread has a part of it, and
    // a text takes the same memory whatever its size once it is larger than a job.
    std::uint64_t spread = (run_.text_file_size + jobs_in_flight_limit_ - 1) / jobs_in_flight_limit_;
    std::uint64_t stretch = std::min(most, std::max(spread, std::min<std::uint64_t>(kSmallestStretch, most)));
    return stretch < kPieceLength ? kPieceLength : stretch;
}

void TextWalk::measure_text() {
    // Spread over every job in flight at once, a converted text's stretches are even.
    stretches_ = plan_stretches(fd_, run_.text_file_size, stretch(), 0);
    std::vector<std::unique_ptr<MeasureTask>> tasks;
    for (std::size_t i = 0; i < stretches_.size(); ++i) {
        auto task = std::make_unique<MeasureTask>();
        task->fd = fd_;
        task->encoding = run_.text_encoding;
        task->stretch = stretches_[i];
        task->ends_text = i + 1 == stretches_.size();
        task->head_wanted = i == 0 ? kRoomForAFile : 0;
        pool_.hand_over(*task);
        tasks.push_back(std::move(task));
    }
    for (std::size_t i = 0; i < tasks.size(); ++i) pool_.wait_for(*tasks[i]);
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        stretches_[i] = tasks[i]->stretch;
        // A read error ends the text there.
        if (tasks[i]->failed) {
            stretches_.resize(i + 1);
            break;
        }
    }
    head_ = std::move(tasks[0]->head);
}

bool TextWalk::accept_large_text() {
    head_.resize(kRoomForAFile);
    ssize_t n = pread_some(fd_, head_.data(), head_.size(), 0);
    head_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    if (!accept_screened(screen_text_head(head_.data(), head_.size(), fd_, run_.text_file_size, run_.looks_russian)))
        return false;
    const StretchFall fall = counters_made_beside_ ? StretchFall::InTurn : StretchFall::Together;
    stretches_ = plan_stretches(fd_, run_.text_file_size, stretch(), threads_, fall);
    for (std::size_t i = 0; i + 1 < stretches_.size(); ++i) stretches_[i].breaks_word = raw_stretch_breaks_word(fd_, stretches_[i]);
    // The last runs to the end of the file as it is now.
    TextStretch& last = stretches_.back();
    last.raw_read = run_.text_file_size - last.raw_offset;
    return true;
}

bool TextWalk::accept_measured_text() {
    measure_text();
    std::uint64_t size = 0;
    for (const TextStretch& stretch : stretches_) size += stretch.converted_size;
    if (too_short(size)) return false;
    StretchedScreeningBytes bytes(fd_, run_.text_encoding, stretches_, head_);
    return accept_screened(screen_text_bytes(bytes, run_.looks_russian));
}

void TextWalk::feed_measured_lines() {
    // The threads read the file after this walk has gone on to the next: they keep their own
    // descriptor of it.
    auto file = std::make_shared<const OpenFile>(::dup(fd_));
    auto tally = converted() ? nullptr : std::make_shared<Utf8Tally>();
    file_started_ = false;
    for (std::size_t i = 0; i < stretches_.size(); ++i) {
        const TextStretch& stretch = stretches_[i];
        bool continued = i > 0 && stretches_[i - 1].breaks_word;
        bool last = i + 1 == stretches_.size();
        TextConverter converter(run_.text_encoding);
        std::uint64_t raw = last ? stretches_[i].raw_read : stretch.raw_size;
        bool streamed = !converted();
        if (file->fd >= 0 && (streamed || (raw <= job_capacity_ && converter.max_output(static_cast<std::size_t>(raw)) +
                                                                       TextConverter::kMaxFinishOutput <=
                                                                   job_capacity_))) {
            if (filling_ != nullptr) hand_over_job();
            ScanJob& job = free_job();
            job.raw_text = RawText{file, stretch.raw_offset, static_cast<std::size_t>(raw), run_.text_encoding, last, tally};
            // Jobs smaller than a stream block (the tests') read smaller blocks too.
            job.stream_block = std::min(job_capacity_, kStreamBlock);
            job.segments = {Segment{0, 0, continued, 0, !file_started_}};
            if (!file_started_) add_step(Step::FileStart);
            file_started_ = true;
            add_step(Step::Lines, &job);
            pool_.hand_over(job);
            add_step(Step::Join, &job);
            // With the counters made by the writer, what is ready goes to it at once: the
            // first stretches' counters are written while the rest are handed over.
            if (counters_made_beside_) write_ready(Wait::No);
            continue;
        }
        // A stretch too long for a job (a line longer than a job holds) is read here, and
        // watched for UTF-8 here.
        sniffer_.reset();
        reader_.emplace(fd_, run_.text_encoding, stretch.raw_offset, stretch.raw_size, last);
        fill_job_with_room();
        segment_start_ = filling_->used;
        continued_ = continued;
        at_end_ = false;
        read_failed_ = false;
        read_into_job();
        feed_stream();
        if (tally) {
            if (last) sniffer_.finish();
            if (sniffer_.ruled_out())
                tally->ruled_out = true;
            else if (sniffer_.looks_like_russian_utf8())
                tally->russian_letter = true;
        }
    }
    reader_.reset();
    if (file_started_) {
        Step& end = add_step(Step::FileEnd);
        end.tally = tally;
        end.path = run_.text_path;
    }
}

}  // namespace qlm
