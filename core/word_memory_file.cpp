// The memory file's writer, its checks and its in-place search: a binary search over the
// blocks' first forms, then a walk through one block of at most kFormsPerBlock forms.
#include "core/word_memory_file.h"

#include <algorithm>
#include <cstring>

#include "core/checksum.h"

namespace qlm {

namespace {

// Stores a sorted list of forms as one string of bytes and searches those bytes without unpacking
// them. put_entry writes a form as its difference from the one before, and get_entry undoes that,
// so the two must change together. WordMemory::open decodes the entries once in order; the cursor
// code later ignores what get_entry returns and relies on that pass, so the bytes must not change
// while a memory is used. As an entry holds just the end of its form, a Cursor carries the rebuilt
// form from entry to entry, and a walk can start nowhere but at a block.
constexpr unsigned kEscape = 15;

// Writing by shifts rather than by copying the number gives the same file on a machine of either
// byte order: 0x01020304 goes out as 04 03 02 01.
void put_u32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}
void put_u64(std::string& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}
// Overwrites bytes that out already has, so at + 8 must not pass its size; it fills in header
// fields known only after the body is written.
void set_u64(std::string& out, std::size_t at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out[at + i] = static_cast<char>(value >> (8 * i));
}
void set_u32(std::string& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>(value >> (8 * i));
}
// Put together byte by byte, so p needs no alignment; the caller must know that four bytes are
// there.
std::uint32_t get_u32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
std::uint64_t get_u64(const std::uint8_t* p) {
    return std::uint64_t{get_u32(p)} | std::uint64_t{get_u32(p + 4)} << 32;
}

// Seven bits a byte, lowest first, the high bit set while more follow: 300 becomes AC 02, and 0
// still takes one byte.
void put_varint(std::string& out, std::uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

// False past end or for more than 64 bits.
bool get_varint(const std::uint8_t* p, std::size_t end, std::size_t& at, std::uint64_t& value) {
    value = 0;
    for (unsigned shift = 0; shift < 64; shift += 7) {
        if (at >= end) return false;
        const std::uint8_t byte = p[at++];
        // Nine bytes have given 63 bits, so the tenth may add a single bit and may not be
        // continued.
        if (shift == 63 && byte > 1) return false;
        value |= std::uint64_t{byte & 0x7Fu} << shift;
        if (byte < 0x80) return true;
    }
    return false;
}

std::size_t shared_prefix(std::string_view a, std::string_view b) {
    std::size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
    return n;
}

// After "house" with nothing before it, "houses" shares 5 letters and adds 1: the byte 0x51, then
// "s". Counted 3 times, once with a capital and not own, it ends with 3 << 2 | 2 = 14 and then 1.
void put_entry(std::string& out, std::string_view before, const FormEntry& entry) {
    const std::size_t shared = shared_prefix(before, entry.form);
    const std::size_t rest = entry.form.size() - shared;
    // 15 is the mark for a varint, so a length of exactly 15 needs one too; 14 is the longest that
    // fits in its half.
    out.push_back(static_cast<char>((std::min<std::size_t>(shared, kEscape) << 4) | std::min<std::size_t>(rest, kEscape)));
    if (shared >= kEscape) put_varint(out, shared);
    if (rest >= kEscape) put_varint(out, rest);
    out.append(entry.form, shared, rest);
    // kMostCount is the largest value that survives the shift by two bits. capitalised is then
    // held to the limited count, since get_entry refuses an entry where it is greater.
    const std::uint64_t count = std::min(entry.counts.count, kMostCount);
    const std::uint64_t capitalised = std::min(entry.counts.capitalised, count);
    put_varint(out, (count << 2) | (capitalised != 0 ? 2u : 0u) | (entry.counts.own ? 1u : 0u));
    if (capitalised != 0) put_varint(out, capitalised);
}

// Decodes the entry at `at` over the form before it (form, length); false for anything the
// layout does not allow. Counts over 2^62 cannot be stored: a count is at most that.
bool get_entry(const std::uint8_t* p, std::size_t end, std::size_t& at, char* form, std::size_t& length,
               FormCounts& counts) {
    if (at >= end) return false;
    const std::uint8_t lengths = p[at++];
    std::uint64_t shared = lengths >> 4;
    std::uint64_t rest = lengths & 0x0F;
    if (shared == kEscape && !get_varint(p, end, at, shared)) return false;
    if (rest == kEscape && !get_varint(p, end, at, rest)) return false;
    // length is at most kLongestForm, so testing shared against it first keeps kLongestForm -
    // shared from wrapping. Together the tests keep the copy below inside both the form buffer and
    // the input. A rest of 0 would repeat the form before or a beginning of it, which breaks the
    // order.
    if (shared > length || rest == 0 || rest > kLongestForm - shared || end - at < rest) return false;
    // Strictly increasing: the first letter after the shared ones is greater than the one it
    // replaces, or the form before ends there.
    if (shared < length && static_cast<std::uint8_t>(form[shared]) >= p[at]) return false;
    // The shared letters are still in the buffer from the entry before, so callers must pass the
    // same one along a block. The order test has to come first, because it reads the letter that
    // is overwritten here.
    std::memcpy(form + shared, p + at, rest);
    at += rest;
    length = shared + rest;
    std::uint64_t packed = 0;
    if (!get_varint(p, end, at, packed)) return false;
    counts.count = packed >> 2;
    counts.own = (packed & 1) != 0;
    counts.capitalised = 0;
    if ((packed & 2) != 0) {
        // A zero after the flag is refused: the flag already says that the number is not 0.
        if (!get_varint(p, end, at, counts.capitalised) || counts.capitalised == 0) return false;
    }
    return counts.capitalised <= counts.count && (counts.count != 0 || counts.own);
}

}  // namespace

// The hash covers kDictionarySize bytes of the image. Changing the seed or the range would make
// memories already saved look stale.
std::uint64_t dictionary_fingerprint(const Dictionary& dictionary) {
    return hash64(dictionary.image, kDictionarySize, 0x514C4D);
}

// The order, uniqueness and length of the entries are the caller's to ensure; they are not checked
// here, and open refuses a file that breaks them. The number of blocks is rounded up: 33 entries
// make two blocks, none make no block.
std::string encode_word_memory(std::span<const FormEntry> entries, std::uint64_t fingerprint) {
    const std::size_t blocks = (entries.size() + kFormsPerBlock - 1) / kFormsPerBlock;
    std::string out;
    out.append(kWordMemorySignature);
    put_u32(out, kWordMemoryVersion);
    put_u32(out, kFormsPerBlock);
    put_u64(out, fingerprint);
    put_u64(out, entries.size());
    put_u64(out, 0);  // body size
    put_u64(out, 0);  // checksum
    const std::size_t table_at = out.size();
    // Room for the offsets, each filled in when its block begins.
    out.append(blocks * 4, '\0');
    const std::size_t blocks_at = out.size();
    std::string_view before;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i % kFormsPerBlock == 0) {
            set_u32(out, table_at + (i / kFormsPerBlock) * 4, static_cast<std::uint32_t>(out.size() - blocks_at));
            // With nothing before it the form is written whole, which first_form and enter_block
            // both depend on.
            before = {};
        }
        put_entry(out, before, entries[i]);
        before = entries[i].form;
    }
    const std::size_t body = out.size() - kWordMemoryHeaderSize;
    // 32 and 40 are the places of the two zeros put in the header above. The checksum comes last
    // because it also covers the block table.
    set_u64(out, 32, body);
    set_u64(out, 40, hash64(out.data() + kWordMemoryHeaderSize, body));
    return out;
}

const char* memory_fault_text(MemoryFault fault) {
    switch (fault) {
        case MemoryFault::None: return "no fault";
        case MemoryFault::NotAMemory: return "not a word memory";
        case MemoryFault::Version: return "a version this program does not read";
        case MemoryFault::Truncated: return "cut short";
        case MemoryFault::Damaged: return "damaged";
    }
    return "damaged";
}

// Works on a local memory and assigns it only after the last check, so every early return leaves
// this one reset. The result points into bytes and owns nothing.
MemoryFault WordMemory::open(std::span<const std::uint8_t> bytes) {
    *this = WordMemory();
    const std::uint8_t* p = bytes.data();
    if (bytes.size() < kWordMemorySignature.size() ||
        std::memcmp(p, kWordMemorySignature.data(), kWordMemorySignature.size()) != 0)
        return MemoryFault::NotAMemory;
    if (bytes.size() < kWordMemoryHeaderSize) return MemoryFault::Truncated;
    if (get_u32(p + 8) != kWordMemoryVersion) return MemoryFault::Version;
    if (get_u32(p + 12) != kFormsPerBlock) return MemoryFault::Damaged;
    const std::uint64_t forms = get_u64(p + 24);
    const std::uint64_t body = get_u64(p + 32);
    // Too few bytes and too many are told apart: with a body of 100 stated, a file of 140 bytes
    // has 92 and is cut short, while one of 150 has 102 and is damaged.
    if (body > bytes.size() - kWordMemoryHeaderSize) return MemoryFault::Truncated;
    if (body != bytes.size() - kWordMemoryHeaderSize) return MemoryFault::Damaged;
    if (hash64(p + kWordMemoryHeaderSize, body) != get_u64(p + 40)) return MemoryFault::Damaged;
    const std::uint64_t block_count = (forms + kFormsPerBlock - 1) / kFormsPerBlock;
    if (block_count > body / 4) return MemoryFault::Damaged;

    WordMemory memory;
    memory.table_ = p + kWordMemoryHeaderSize;
    memory.block_count_ = block_count;
    memory.blocks_ = memory.table_ + block_count * 4;
    memory.blocks_size_ = body - block_count * 4;
    memory.fingerprint_ = get_u64(p + 16);
    memory.forms_ = forms;
    // Every block where the one before ends, every form in order, nothing left over.
    std::size_t at = 0;
    char form[kLongestForm];
    std::size_t length = 0;
    std::string first_of_last_block;
    for (std::uint64_t i = 0; i < forms; ++i) {
        if (i % kFormsPerBlock == 0) {
            if (get_u32(memory.table_ + (i / kFormsPerBlock) * 4) != at) return MemoryFault::Damaged;
            const std::uint8_t lengths = at < memory.blocks_size_ ? memory.blocks_[at] : 0;
            if ((lengths >> 4) != 0) return MemoryFault::Damaged;
            // The block's first form must still come after the last one of the block before.
            const std::string before(form, length);
            // A length of 0 makes get_entry decode without a form before, so its own order test
            // does not apply; the comparison with the saved copy below replaces it.
            std::size_t none = 0;
            FormCounts counts;
            if (!get_entry(memory.blocks_, memory.blocks_size_, at, form, none, counts)) return MemoryFault::Damaged;
            length = none;
            if (i != 0 && std::string_view(form, length) <= std::string_view(before)) return MemoryFault::Damaged;
            continue;
        }
        FormCounts counts;
        if (!get_entry(memory.blocks_, memory.blocks_size_, at, form, length, counts)) return MemoryFault::Damaged;
    }
    if (at != memory.blocks_size_) return MemoryFault::Damaged;
    *this = memory;
    return MemoryFault::None;
}

std::size_t WordMemory::block_start(std::size_t block) const { return get_u32(table_ + block * 4); }

std::size_t WordMemory::block_end(std::size_t block) const {
    return block + 1 < block_count_ ? block_start(block + 1) : blocks_size_;
}

// Possible without decoding because a block's first form lies whole in the file; the view points
// at those bytes, so the binary search copies nothing.
std::string_view WordMemory::first_form(std::size_t block) const {
    const std::size_t at = block_start(block);
    std::size_t letters = blocks_[at] & 0x0F;
    std::size_t from = at + 1;
    if (letters == kEscape) {
        std::uint64_t value = 0;
        get_varint(blocks_, blocks_size_, from, value);
        letters = value;
    }
    return {reinterpret_cast<const char*>(blocks_ + from), letters};
}

// A block past the last leaves the cursor invalid. That is how a walk ends, and how a memory
// without blocks gives an invalid cursor at once.
void WordMemory::enter_block(Cursor& cursor, std::size_t block) const {
    cursor.memory_ = this;
    cursor.block_ = block;
    cursor.length_ = 0;
    cursor.valid_ = block < block_count_;
    if (!cursor.valid_) return;
    cursor.position_ = block_start(block);
    cursor.block_end_ = block_end(block);
    get_entry(blocks_, blocks_size_, cursor.position_, cursor.form_, cursor.length_, cursor.counts_);
}

// position_ already stands behind the current entry, so reaching block_end_ means that the block
// is used up.
void WordMemory::Cursor::next() {
    if (!valid_) return;
    if (position_ >= block_end_) {
        memory_->enter_block(*this, block_ + 1);
        return;
    }
    get_entry(memory_->blocks_, memory_->blocks_size_, position_, form_, length_, counts_);
}

WordMemory::Cursor WordMemory::begin() const {
    Cursor cursor;
    enter_block(cursor, 0);
    return cursor;
}

WordMemory::Cursor WordMemory::lower_bound(std::string_view form) const {
    // The last block whose first form is not greater than the form.
    std::size_t low = 0, high = block_count_;
    while (high - low > 1) {
        const std::size_t middle = low + (high - low) / 2;
        // string_view compares bytes as unsigned, as get_entry's order test does; with signed
        // ones, letters above 0x7F would sort before ASCII.
        if (first_form(middle) <= form)
            low = middle;
        else
            high = middle;
    }
    Cursor cursor;
    // low stays 0 when the form comes before all others, and also when there are no blocks. If the
    // form is greater than everything in its block, the walk steps on to the next block's first
    // form.
    enter_block(cursor, low);
    while (cursor.valid() && cursor.form() < form) cursor.next();
    return cursor;
}

std::optional<FormCounts> WordMemory::find(std::string_view form) const {
    // A form of a length that cannot be stored is answered without a search.
    if (form.empty() || form.size() > kLongestForm || forms_ == 0) return std::nullopt;
    const Cursor cursor = lower_bound(form);
    if (cursor.valid() && cursor.form() == form) return cursor.counts();
    return std::nullopt;
}

// Each form is copied, because cursor.form() views the cursor's own buffer, which next()
// overwrites.
std::vector<FormEntry> WordMemory::entries() const {
    std::vector<FormEntry> all;
    all.reserve(forms_);
    for (Cursor cursor = begin(); cursor.valid(); cursor.next())
        all.push_back({std::string(cursor.form()), cursor.counts()});
    return all;
}

}  // namespace qlm
