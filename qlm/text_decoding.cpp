// Chunks and lines through the builder's converter.
#include "qlm/text_decoding.h"

#include <strings.h>

#include <algorithm>

namespace qlm {

namespace {

// Converted in steps of this many input bytes, so that the room kept beyond what a chunk
// needs stays small even where a character may give three bytes.
constexpr std::size_t kStep = 1 << 16;

}  // namespace

bool encoding_from_name(std::string_view name, TextEncoding& encoding) {
    const std::string text(name);
    struct Known {
        const char* name;
        TextEncoding encoding;
    };
    static constexpr Known kKnown[] = {
        {"utf-8", TextEncoding::Utf8},          {"utf8", TextEncoding::Utf8},
        {"cp866", TextEncoding::Cp866},         {"cp1251", TextEncoding::Windows1251},
        {"windows-1251", TextEncoding::Windows1251}, {"koi8-r", TextEncoding::Koi8r},
    };
    for (const Known& known : kKnown) {
        if (strcasecmp(text.c_str(), known.name) == 0) {
            encoding = known.encoding;
            return true;
        }
    }
    return false;
}

std::string_view ChunkDecoder::decode(std::string_view input) {
    if (encoding() == TextEncoding::Cp866) return input;
    converter_.reset();
    std::size_t size = 0;
    for (std::size_t at = 0; at < input.size(); at += kStep) {
        const std::size_t n = std::min(kStep, input.size() - at);
        converted_.resize(size + converter_.max_output(n));
        size += converter_.convert(input.data() + at, n, converted_.data() + size);
    }
    converted_.resize(size + TextConverter::kMaxFinishOutput);
    size += converter_.finish(converted_.data() + size);
    converted_.resize(size);
    return converted_;
}

const std::vector<std::uint64_t>& ChunkDecoder::line_offsets(std::string_view line) {
    offsets_.clear();
    if (encoding() == TextEncoding::Cp866) {
        for (std::size_t i = 0; i < line.size(); ++i) offsets_.push_back(i);
        return offsets_;
    }
    // A line converts as it does within its chunk: nothing the converter holds back reaches
    // over a line feed.
    converter_.reset();
    line_text_.clear();
    converter_.convert(line, line_text_, &offsets_);
    converter_.finish(line_text_, &offsets_);
    return offsets_;
}

}  // namespace qlm
