// Fuzzes the word memory's reader. The input is taken as a whole file, and again as the body
// of a file whose header is made to fit it (signature, version, body size, checksum), so that
// the checks of the forms themselves are reached and not only the checksum. Whatever the
// reader accepts walks in strictly increasing order, finds each of its forms, and survives
// being written again and read back to the same entries.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/checksum.h"
#include "core/word_memory_file.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using qlm::FormEntry;
using qlm::MemoryFault;
using qlm::WordMemory;

void put_u64(std::string& out, std::size_t at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out[at + i] = static_cast<char>(value >> (8 * i));
}

// A header that fits the body, with the number of forms the input's first two bytes give.
std::string file_around(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return {};
    const std::uint64_t forms = data[0] | std::uint64_t{data[1]} << 8;
    std::string file = qlm::encode_word_memory({}, 42);
    file.append(reinterpret_cast<const char*>(data + 2), size - 2);
    put_u64(file, 24, forms);
    const std::size_t body = file.size() - qlm::kWordMemoryHeaderSize;
    put_u64(file, 32, body);
    put_u64(file, 40, qlm::hash64(file.data() + qlm::kWordMemoryHeaderSize, body));
    return file;
}

void check_accepted(const std::string& bytes) {
    // A buffer of exactly the file's size, so that a read past it is seen.
    auto copy = std::make_unique<std::uint8_t[]>(bytes.size());
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    WordMemory memory;
    if (memory.open({copy.get(), bytes.size()}) != MemoryFault::None) {
        FUZZ_CHECK(memory.forms() == 0);
        return;
    }
    const std::vector<FormEntry> entries = memory.entries();
    FUZZ_CHECK(entries.size() == memory.forms());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const FormEntry& entry = entries[i];
        FUZZ_CHECK(!entry.form.empty() && entry.form.size() <= qlm::kLongestForm);
        FUZZ_CHECK(entry.counts.capitalised <= entry.counts.count);
        FUZZ_CHECK(i == 0 || entries[i - 1].form < entry.form);
        FUZZ_CHECK(memory.find(entry.form) == entry.counts);
        const WordMemory::Cursor at = memory.lower_bound(entry.form);
        FUZZ_CHECK(at.valid() && at.form() == entry.form);
    }
    // A form between two stored ones is not found.
    if (!entries.empty()) FUZZ_CHECK(!memory.find(entries.front().form + '\x01').has_value() ||
                                     (entries.size() > 1 && entries[1].form == entries.front().form + '\x01'));
    const std::string again = qlm::encode_word_memory(entries, memory.fingerprint());
    WordMemory reread;
    FUZZ_CHECK(reread.open({reinterpret_cast<const std::uint8_t*>(again.data()), again.size()}) == MemoryFault::None);
    FUZZ_CHECK(reread.entries() == entries);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check_accepted(std::string(reinterpret_cast<const char*>(data), size));
    const std::string fitted = file_around(data, size);
    if (!fitted.empty()) check_accepted(fitted);
    return 0;
}
