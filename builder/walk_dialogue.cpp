// The walk's dialogue about each file: "! Пустой файл", "! Нетекстовый файл", the line end
// of a Russian text or the question about another, and the hint on standard error for a
// text that is UTF-8. What is read, and how, is the rest of the walk's (text_walk.cpp).
#include "builder/text_walk.h"

#include <unistd.h>

#include "builder/found_files.h"
#include "console/console.h"
#include "console/texts.h"
#include "core/fd_io.h"

namespace qlm {

// "! Пустой файл" for a text shorter than kShortestText; true when it was said.
bool TextWalk::too_short(std::uint64_t size) {
    if (size >= kShortestText) return false;
    write_text(texts::kEmptyFile);
    write_text("\n");
    return true;
}

// What follows the screening's answer: "! Нетекстовый файл", the line end of a Russian text,
// or the question for another. Whether the text is read.
bool TextWalk::accept_screened(bool text) {
    if (!text) {
        write_text(texts::kNotTextFile);
        write_text("\n");
        return false;
    }
    if (run_.looks_russian) {
        write_text("\n");
        return true;
    }
    return ask_about_foreign_text();
}

bool TextWalk::accept_text_file() {
    // A converted text is as long as its conversion: it is read before it is measured.
    if (!converted() && too_short(run_.text_file_size)) return false;
    fill_job_with_room();
    begin_file();
    std::size_t head = read_into_job();
    if (converted() && too_short(head)) {
        filling_->used = segment_start_;
        return false;
    }
    bool text = screen_head(head);
    if (text && run_.looks_russian) {
        write_text("\n");
        return true;
    }
    // Not read as it stands: its first block goes from the job, and a yes to the question,
    // which waits for everything before it to be on the screen, reads that block again.
    filling_->used = segment_start_;
    if (!accept_screened(text)) return false;
    if (converted())
        reader_->rewind();
    else if (::lseek(fd_, 0, SEEK_SET) != 0)
        return false;
    sniffer_.reset();
    file_read_ = 0;
    fill_job_with_room();
    begin_file();
    read_into_job();
    return true;
}

bool TextWalk::accept_whole_text(const FilePrefetch& file) {
    if (too_short(converted() ? file.text.size() : file.size)) return false;
    return accept_screened(show_judgement(file.judgement, run_.looks_russian));
}

// The question waits for everything before it to be on the screen, but not for scans whose
// lines were counted ahead (in the job being filled too, which goes on being filled after
// it), nor for any join. What was read ahead of the walk is used after
// it only where the file is as it was read: the user may have changed it meanwhile.
bool TextWalk::ask_about_foreign_text() {
    write_ready(Wait::ForText);
    terminal_.real().flush();
    bool yes = ask_yes_no(texts::kNotRussianQuestion);
    read_ahead_.note_answer();
    step_back(48);
    console().write_control(Control::ClearToEndOfLine);
    write_text("\n");
    return yes;
}

bool TextWalk::screen_head(std::size_t head) {
    if (converted()) {
        ConvertedScreeningBytes bytes(fd_, run_.text_encoding);
        return screen_text_bytes(bytes, run_.looks_russian);
    }
    return screen_text_head(filling_->block.get() + segment_start_, head, at_end_ ? -1 : fd_, run_.text_file_size,
                            run_.looks_russian);
}

// A text read as CP866 that is UTF-8 through and through, Russian letters and all, was
// meant for -U; standard error says so, standard output stays as it is.
void TextWalk::hint_at_utf8() {
    sniffer_.finish();
    if (sniffer_.looks_like_russian_utf8()) write_utf8_hint(run_.text_path);
}

void TextWalk::write_utf8_hint(const std::string& path) {
    std::string line = "verban: " + path + terminal_.real().console_form(texts::kUtf8Hint) + "\n";
    // After what standard output has said before it, as ever.
    terminal_.settle_output();
    // Nothing to tell it to if standard error is gone.
    (void)write_fully(STDERR_FILENO, line.data(), line.size());
}

}  // namespace qlm
