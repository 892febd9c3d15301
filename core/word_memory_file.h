// The word memory file (NAME.QLW beside NAME.QLM) and the code that writes it and reads it in
// place. Where the file lies, how it is mapped or read and how it is saved beside its
// dictionary is console/word_memory_store.h's; what the counts mean is word_counts.h's.
//
// Layout, every number least significant byte first:
//   offset  0  8 bytes  signature "QLMWORDS"
//           8  u32      version, 1
//          12  u32      forms in a block (kFormsPerBlock)
//          16  u64      fingerprint of the dictionary the memory belongs to
//                       (dictionary_fingerprint)
//          24  u64      number of forms
//          32  u64      size of the body, the bytes after this header
//          40  u64      checksum of the body (hash64, seed 0)
//   body:  u32 per block: the offset of the block in the blocks, which follow the table
//          blocks: the forms in strictly increasing byte order, each
//            one byte: (letters shared with the form before) << 4 | letters after them;
//              a half of 15 means a varint with the number follows (shared first)
//            the letters after the shared ones
//            varint: count << 2 | (capitalised != 0) << 1 | own
//            varint: capitalised, present only when it is not 0
//          the first form of every block shares nothing, so that a search can start at any
//          block (a restart point).
// A form is 1..kLongestForm bytes; capitalised <= count; count >= 1 unless the form is the
// user's own. A file that breaks any of this is refused whole when it is opened: nothing of
// it is used, and no later search can read outside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/dictionary.h"
#include "core/word_counts.h"

namespace qlm {

inline constexpr std::string_view kWordMemorySignature = "QLMWORDS";
inline constexpr std::uint32_t kWordMemoryVersion = 1;
inline constexpr std::size_t kWordMemoryHeaderSize = 48;
inline constexpr std::uint32_t kFormsPerBlock = 32;

// What a memory states about the dictionary it belongs to: a hash of its image.
std::uint64_t dictionary_fingerprint(const Dictionary& dictionary);

// The whole file for entries sorted by form (WordCounts::sorted), each form once.
std::string encode_word_memory(std::span<const FormEntry> entries, std::uint64_t fingerprint);

enum class MemoryFault {
    None,
    NotAMemory,  // no signature
    Version,     // a version this program does not read
    Truncated,   // shorter than its header says
    Damaged,     // a checksum or a structure that does not hold
};

// A one-line reason for a fault, in English, for the tools' messages.
const char* memory_fault_text(MemoryFault fault);

// A memory over bytes that someone else holds (a mapping or a buffer) for as long as it is
// used. Searching is read-only and may be done from several threads at once.
class WordMemory {
public:
    WordMemory() = default;

    // Checks everything the layout promises; on a fault the memory stays empty.
    MemoryFault open(std::span<const std::uint8_t> bytes);

    std::uint64_t fingerprint() const { return fingerprint_; }
    std::uint64_t forms() const { return forms_; }
    bool empty() const { return forms_ == 0; }

    std::optional<FormCounts> find(std::string_view form) const;

    // Walks the forms in order from the first that is not less than a given form.
    class Cursor {
    public:
        bool valid() const { return valid_; }
        std::string_view form() const { return {form_, length_}; }
        const FormCounts& counts() const { return counts_; }
        void next();

    private:
        friend class WordMemory;
        const WordMemory* memory_ = nullptr;
        std::size_t block_ = 0;
        std::size_t position_ = 0;      // of the next entry, in the blocks
        std::size_t block_end_ = 0;
        char form_[kLongestForm] = {};
        std::size_t length_ = 0;
        FormCounts counts_;
        bool valid_ = false;
    };
    Cursor begin() const;
    Cursor lower_bound(std::string_view form) const;

    // Every entry, in order (for listing and merging).
    std::vector<FormEntry> entries() const;

private:
    std::size_t block_start(std::size_t block) const;
    std::size_t block_end(std::size_t block) const;
    std::string_view first_form(std::size_t block) const;
    void enter_block(Cursor& cursor, std::size_t block) const;

    const std::uint8_t* blocks_ = nullptr;
    std::size_t blocks_size_ = 0;
    const std::uint8_t* table_ = nullptr;
    std::size_t block_count_ = 0;
    std::uint64_t fingerprint_ = 0;
    std::uint64_t forms_ = 0;
};

}  // namespace qlm
