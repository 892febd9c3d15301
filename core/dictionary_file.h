// The dictionary file and the code that reads and writes it.
//
// A dictionary file is the 29-byte signature "KVS 3.1 DataFile (C) 1992 PTK" (no terminator)
// followed by the 143,492-byte image packed into tokens:
//   FF FF              one image byte FF
//   FF n  (n 00..FE)   n + 2 zero bytes (2..256)
//   b     (b 00..FE)   the byte b
// The writer turns every run of two or more zeros into run tokens of at most 256 and never
// past the image's end; a lone zero stays 00. The reader stops as soon as the image is full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/dictionary.h"

namespace qlm {

inline constexpr std::string_view kSignature = "KVS 3.1 DataFile (C) 1992 PTK";
inline constexpr std::size_t kSignatureSize = kSignature.size();
inline constexpr std::size_t kIoBufferSize = 32'000;
// Progress of a load: a step per tenth of the image, rounded down.
inline constexpr std::size_t kProgressStep = kDictionarySize / 10;

// The buffer through which a packed image is read; each load starts it empty.
struct IoBuffer {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t position = kIoBufferSize;  // next byte to hand out
    std::size_t filled = kIoBufferSize;    // bytes that the last read brought in
};

// Null when there is no memory for it.
IoBuffer allocate_io_buffer();

// The packed form of an image, signature not included.
std::string pack_image(const Dictionary& dictionary);

// How a packed image was read.
enum class UnpackResult { Complete, EndedEarly, Stopped };

// Hands out the bytes of a packed image, from a file through io_buffer or from memory.
class PackedSource {
public:
    PackedSource(std::FILE* file, IoBuffer& io_buffer);
    explicit PackedSource(std::string_view bytes);
    // The next byte, or -1 at the end of the data (or on a read error).
    int next();

private:
    std::FILE* file_ = nullptr;
    IoBuffer* io_buffer_ = nullptr;
    std::string_view bytes_;
    std::size_t position_ = 0;
};

// What a load does around the decoding: progress before each token, a keyboard poll after
// each literal byte. Stopping (Escape) is asked for by returning true from after_literal.
class UnpackObserver {
public:
    virtual ~UnpackObserver() = default;
    virtual void before_token(std::size_t stored) = 0;
    virtual bool after_literal() = 0;
};

// Decodes tokens until the image is full; never asks for a byte once it is.
UnpackResult unpack_image(PackedSource& source, Dictionary& dictionary,
                          UnpackObserver* observer = nullptr);

// Whether the open file starts with the signature; leaves the position behind it.
bool read_signature(std::FILE* file);

enum class ReadResult { Complete, NoSignature, EndedEarly, Stopped };

// Reads an open dictionary file from its current position: the signature, then the packed
// image into the dictionary that allocate gives, once the signature has passed and started
// has run. Reports instead of ending the program; EndedEarly with ferror(file) set means a
// read error.
ReadResult read_dictionary_file(std::FILE* file, IoBuffer& io_buffer,
                                const std::function<Dictionary&()>& allocate,
                                UnpackObserver* observer = nullptr,
                                const std::function<void()>& started = {});

}  // namespace qlm

