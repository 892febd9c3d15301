// Loading and saving a dictionary file the way the programs do it on the console: the
// progress line, Escape during a load, the one-line fatal error for a bad file, and the safe
// replacement of the target on save. The file format itself is core/dictionary_file.h's.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "core/dictionary.h"
#include "core/dictionary_file.h"
#include "console/file_state.h"
#include "console/safe_file_writer.h"

namespace qlm {

// Loads the dictionary file at path into the dictionary that allocate gives once the
// signature has been tested, with the progress line that head opens. A bad or short file
// ends the program with "Ошибка в файле словаря" and error_name; Escape after a literal
// byte clears the line and ends it with exit code 0.
// Where read is given, it is filled with what a later save over the file checks.
Dictionary& load_dictionary_file(std::string_view path, std::string_view error_name,
                                 const std::function<void()>& write_head, IoBuffer& io_buffer,
                                 const std::function<Dictionary&()>& allocate, ReadFile* read = nullptr);

// Makes a save's change again on the dictionary as the file now holds it, for a save over
// the file read that another program changed meanwhile; false when it cannot be made again.
using Remake = std::function<bool(Dictionary& current)>;

// With writer created (its lock held): what to write over its target, given the files the
// program read. The dictionary itself where the target is none of them, or is one still as
// read, or gone; where the one it is changed, what remake makes of it as it now is (kept in
// holder), or null, the save refused, without remake or when the file no longer loads or
// remake fails.
const Dictionary* dictionary_to_write(const SafeFileWriter& writer, const Dictionary& dictionary,
                                      std::span<const ReadFile> reads, const Remake& remake,
                                      std::unique_ptr<Dictionary>& holder);

enum class SaveResult { Saved, CannotCreate, WriteFailed, Changed };

struct SaveOutcome {
    SaveResult result = SaveResult::Saved;
    int error = 0;  // the errno of CannotCreate and WriteFailed
};

// Writes the dictionary to target safely with the progress text (and name) shown while the
// tokens are written: hide_cursor, signature, clear_line, the text, tokens, close, clear_line.
// Over a file read (reads) it first settles what to write (dictionary_to_write); a refusal
// writes nothing and shows nothing.
SaveOutcome save_dictionary_file(std::string_view target, const Dictionary& dictionary,
                                 std::string_view progress_text, std::string_view progress_name,
                                 std::span<const ReadFile> reads = {}, const Remake& remake = {});

// What a save writes once the dictionary to write is settled (written, with writer created):
// the steps of save_dictionary_file from the hidden cursor to the commit.
SaveOutcome write_settled_dictionary(SafeFileWriter& writer, const Dictionary& written,
                                     std::string_view progress_text, std::string_view progress_name);

// The line of a save that did not succeed: " ! Ошибка записи словаря: "name" (why)".
void report_save_failure(std::string_view name, const SaveOutcome& outcome);

// The same without any console output, for tools.
bool write_dictionary_image_file(std::string_view target, const Dictionary& dictionary);

}  // namespace qlm
