// Loading and saving a dictionary file the way the programs do it on the console: the
// progress line, Escape during a load, the one-line fatal error for a bad file, and the safe
// replacement of the target on save. The file format itself is core/dictionary_file.h's.
#pragma once

#include <functional>
#include <string_view>

#include "core/dictionary.h"
#include "core/dictionary_file.h"

namespace qlm {

// Loads the dictionary file at path into the dictionary that allocate gives once the
// signature has been tested, with the progress line that head opens. A bad or short file
// ends the program with "Ошибка в файле словаря" and error_name; Escape after a literal
// byte clears the line and ends it with exit code 0.
Dictionary& load_dictionary_file(std::string_view path, std::string_view error_name,
                                 const std::function<void()>& write_head, IoBuffer& io_buffer,
                                 const std::function<Dictionary&()>& allocate);

enum class SaveResult { Saved, CannotCreate, WriteFailed };

// Writes the dictionary to target safely with the progress text (and name) shown while the
// tokens are written: hide_cursor, signature, clear_line, the text, tokens, close, clear_line.
SaveResult save_dictionary_file(std::string_view target, const Dictionary& dictionary,
                                std::string_view progress_text, std::string_view progress_name);

// The same without any console output, for tools.
bool write_dictionary_image_file(std::string_view target, const Dictionary& dictionary);

}  // namespace qlm
