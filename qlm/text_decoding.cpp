// Conversion of chunks to code page 866.
#include "text_decoding.h"

#include <strings.h>

#include "terminal.h"
#include "utf8_text.h"

namespace qlm {

namespace {

// What stands for a character that code page 866 lacks, or for bytes that are no UTF-8.
constexpr char kReplacement = '?';

}  // namespace

bool encoding_from_name(std::string_view name, InputEncoding& encoding) {
    const std::string text(name);
    struct Known {
        const char* name;
        InputEncoding encoding;
    };
    static constexpr Known kKnown[] = {
        {"utf-8", InputEncoding::Utf8}, {"utf8", InputEncoding::Utf8},
        {"cp866", InputEncoding::Cp866}, {"cp1251", InputEncoding::Cp1251},
        {"koi8-r", InputEncoding::Koi8r},
    };
    for (const Known& known : kKnown) {
        if (strcasecmp(text.c_str(), known.name) == 0) {
            encoding = known.encoding;
            return true;
        }
    }
    return false;
}

void ChunkDecoder::decode(std::string_view input) {
    if (encoding_ == InputEncoding::Cp866) {
        text_ = input;
        return;
    }
    converted_.resize(input.size());
    offsets_.resize(input.size());
    std::size_t n = 0;
    for (std::size_t i = 0; i < input.size();) {
        const auto lead = static_cast<unsigned char>(input[i]);
        offsets_[n] = static_cast<std::uint32_t>(i);
        if (lead < 0x80) {
            converted_[n++] = static_cast<char>(lead);
            ++i;
            continue;
        }
        std::size_t length = 0;
        const char32_t c = decode_utf8(input.substr(i), length);
        const int byte = length == 0 ? -1 : cp866_from_unicode(c);
        converted_[n++] = byte < 0 ? kReplacement : static_cast<char>(byte);
        i += length == 0 ? 1 : length;
    }
    converted_.resize(n);
    text_ = converted_;
}

}  // namespace qlm
