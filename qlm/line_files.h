// Reading a text file line by line into a reader that takes one line at a time: the one loop
// of qlm's line formats (a dictionary's listing, a word memory's list), with its one-line
// errors. What a line means is the reader's.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "qlm/output.h"

namespace qlm {

struct LineFileCloser {
    void operator()(std::FILE* file) const {
        if (file != stdin) std::fclose(file);
    }
};

// Feeds every line of the file name ("-": standard input), its line feed taken off, to
// reader.add_line until one is refused; false after the error line, "NAME:LINE: why"
// (reader.line_number(), reader.error()) for a refused line, "NAME: why" for a file that
// cannot be read.
template <typename Reader>
bool read_lines_into(const std::string& name, Reader& reader) {
    std::unique_ptr<std::FILE, LineFileCloser> file(name == "-" ? stdin : std::fopen(name.c_str(), "rb"));
    if (!file) {
        report_error(name, std::strerror(errno));
        return false;
    }
    char* line = nullptr;
    std::size_t capacity = 0;
    bool good = true;
    for (;;) {
        errno = 0;
        const ssize_t length = getline(&line, &capacity, file.get());
        if (length < 0) break;
        std::string_view text(line, static_cast<std::size_t>(length));
        if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
        if (!reader.add_line(text)) {
            report_error(name + ":" + std::to_string(reader.line_number()), reader.error());
            good = false;
            break;
        }
    }
    if (good && std::ferror(file.get())) {
        report_error(name, std::strerror(errno != 0 ? errno : EIO));
        good = false;
    }
    std::free(line);
    return good;
}

}  // namespace qlm
