// Finding and loading the word memory that lies beside a dictionary: NAME.QLW beside
// NAME.QLM, the same folder and base name, its extension in either case. Console-free and
// never ending the program, so that a plug-in may load one; what to say about a memory that
// is missing, refused or stale is the caller's. Saving one is console/word_memory_store.h's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/dictionary.h"
#include "core/word_memory_file.h"

namespace qlm {

// The memory's path for the dictionary at path (taken exactly): its extension replaced by
// QLW, in small letters where the dictionary's has any; the other case where only that
// exists. A dictionary name without an extension gets ".QLW" appended.
std::string memory_path_beside(std::string_view dictionary_path);

// Where a pair's save puts the new memory complete before its last rename (see
// console/word_memory_store.h): ".NAME.QLW.staged" beside it.
std::string staged_memory_path(std::string_view memory_path);

// How a memory is held. Read: into memory with pread, for a program that lives long inside
// another (a mapping that another program truncates would kill it). Map: mapped read-only,
// for a batch run.
enum class MemoryAccess { Read, Map };

struct MemoryLoad;

enum class MemoryStatus {
    Loaded,
    Missing,  // no file there
    Refused,  // cannot be read, or not a memory, or damaged: see fault / error
    Stale,    // a sound memory of another dictionary: its fingerprint does not match
};

// A memory file held open, with the view over it.
class LoadedMemory {
public:
    LoadedMemory() = default;
    ~LoadedMemory();
    LoadedMemory(const LoadedMemory&) = delete;
    LoadedMemory& operator=(const LoadedMemory&) = delete;

    const WordMemory& memory() const { return memory_; }
    std::uint64_t file_size() const { return size_; }

private:
    friend MemoryLoad load_word_memory(const std::string& path, MemoryAccess access);
    WordMemory memory_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    void* mapping_ = nullptr;
    std::size_t size_ = 0;
};

struct MemoryLoad {
    MemoryStatus status = MemoryStatus::Missing;
    std::string path;
    MemoryFault fault = MemoryFault::None;  // of Refused, where the contents were at fault
    int error = 0;                          // of Refused, the errno where reading failed
    std::unique_ptr<LoadedMemory> loaded;   // Loaded and Stale: the memory itself
    // "PATH: why" for Refused and Stale, as one line of a message.
    std::string message() const;
};

// Loads the memory file at path; Stale is never given here.
MemoryLoad load_word_memory(const std::string& path, MemoryAccess access);
// Loads the memory beside the dictionary at dictionary_path, Stale where it belongs to
// another dictionary than the one given. Where it is stale or missing and a staged memory
// (a pair's save cut short between its renames) matches the dictionary, that one is loaded.
MemoryLoad load_memory_beside(std::string_view dictionary_path, const Dictionary& dictionary, MemoryAccess access);

}  // namespace qlm
