// The console's load and save of a dictionary file.
#include "console/dictionary_store.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/dictionary_loading.h"
#include "console/console.h"
#include "console/files.h"
#include "console/texts.h"

namespace qlm {

namespace {

// The progress figure behind the head and the Escape poll after each literal byte.
class LoadProgress : public UnpackObserver {
public:
    void before_token(std::size_t stored) override {
        if (steps_ < 9 && stored > threshold_) {
            ++steps_;
            threshold_ += kProgressStep;
            char step[] = {'\b', '\b', '\b', static_cast<char>('0' + steps_), '0', '%'};
            write_text(std::string_view(step, sizeof step));
        }
    }
    bool after_literal() override { return escape_pressed(); }

private:
    std::size_t threshold_ = kProgressStep;
    int steps_ = 0;
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

Dictionary& load_dictionary_file(std::string_view path, std::string_view error_name,
                                 const std::function<void()>& write_head, IoBuffer& io_buffer,
                                 const std::function<Dictionary&()>& allocate, ReadFile* read) {
    std::unique_ptr<std::FILE, FileCloser> file(open_for_reading(path));
    if (!file) fail_with_name(texts::kDictionaryFileError, error_name);
    if (read != nullptr && !read_file_of(fileno(file.get()), path, *read)) read->path.clear();
    Dictionary* dictionary = nullptr;
    LoadProgress progress;
    ReadResult result = read_dictionary_file(
        file.get(), io_buffer, [&]() -> Dictionary& { return *(dictionary = &allocate()); }, &progress,
        [&] {
            write_head();
            console().start_polling();
        });
    switch (result) {
        case ReadResult::NoSignature:
            fail_with_name(texts::kDictionaryFileError, error_name);
        case ReadResult::Stopped:
            clear_line();
            end_program(0);
        case ReadResult::EndedEarly:
            clear_line();
            fail_with_name(texts::kDictionaryFileError, error_name);
        case ReadResult::Complete:
            break;
    }
    write_text(texts::kLoadDone);
    file.reset();
    clear_line();
    return *dictionary;
}

const Dictionary* dictionary_to_write(const SafeFileWriter& writer, const Dictionary& dictionary,
                                      std::span<const ReadFile> reads, const Remake& remake,
                                      std::unique_ptr<Dictionary>& holder) {
    bool changed = false;
    for (const ReadFile& read : reads)
        if (!read.path.empty()) changed = changed || writer.target_against(read) == SafeFileWriter::Against::Changed;
    if (!changed) return &dictionary;
    if (!remake) return nullptr;
    LoadedDictionary current = load_dictionary_at(writer.target());
    if (!current.dictionary || !remake(*current.dictionary)) return nullptr;
    holder = std::move(current.dictionary);
    return holder.get();
}

SaveOutcome save_dictionary_file(std::string_view target, const Dictionary& dictionary,
                                 std::string_view progress_text, std::string_view progress_name,
                                 std::span<const ReadFile> reads, const Remake& remake) {
    SafeFileWriter writer;
    if (!writer.create(target)) return {SaveResult::CannotCreate, writer.error()};
    std::unique_ptr<Dictionary> remade;
    const Dictionary* written = dictionary_to_write(writer, dictionary, reads, remake, remade);
    if (written == nullptr) return {SaveResult::Changed, 0};
    return write_settled_dictionary(writer, *written, progress_text, progress_name);
}

SaveOutcome write_settled_dictionary(SafeFileWriter& writer, const Dictionary& written,
                                     std::string_view progress_text, std::string_view progress_name) {
    hide_cursor();
    writer.write(kSignature.data(), kSignature.size());
    clear_line();
    write_text(progress_text);
    write_name(progress_name);
    console().flush();
    const std::string packed = pack_image(written);
    writer.write(packed.data(), packed.size());
    const bool saved = writer.commit();
    clear_line();
    if (saved) return {};
    return {SaveResult::WriteFailed, writer.error()};
}

void report_save_failure(std::string_view name, const SaveOutcome& outcome) {
    if (outcome.result == SaveResult::Changed)
        return report_with_reason(texts::kDictionaryWriteError, name, texts::kDictionaryChanged, false);
    if (outcome.error == EINVAL)
        return report_with_reason(texts::kDictionaryWriteError, name, "not a regular file", true);
    report_with_reason(texts::kDictionaryWriteError, name, std::strerror(outcome.error != 0 ? outcome.error : EIO),
                       true);
}

bool write_dictionary_image_file(std::string_view target, const Dictionary& dictionary) {
    SafeFileWriter writer;
    if (!writer.create(target)) return false;
    std::string packed = pack_image(dictionary);
    writer.write(kSignature.data(), kSignature.size());
    writer.write(packed.data(), packed.size());
    return writer.commit();
}

}  // namespace qlm
