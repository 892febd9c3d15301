// File services as the programs need them on Linux: the directory search with DOS-style
// wildcards, case-insensitive names with '/' and '\' as separators, the dictionary lookup in
// place and along PATH, file sizes, and writing a file so that it replaces its target only
// once it is complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qlm {

inline bool is_separator(char c) { return c == '/' || c == '\\'; }

// What comes before the last component of a name: everything up to and including its last
// separator, empty when it has none. A found file's path is this part of the pattern
// joined to the found name.
std::string_view directory_part(std::string_view name);
// The last component: everything after the last separator (empty for "DIR/").
std::string_view last_component(std::string_view name);

// Gives name the extension (given without its dot) in its last component: the text behind
// that component's last dot is replaced; with no dot there, or a dot right after another, a
// dot and the extension are appended. BOOK.TXT, BOOK and BOOK. all become BOOK.QLM.
void add_default_extension(std::string& name, std::string_view extension);

// The DOS wildcard rules on long names: base and extension (split at the last dot) are
// matched apart, ignoring the case of a..z; '?' is one character, or nothing where the
// name's part has ended; '*' any run within its part.
bool wildcard_match(std::string_view pattern, std::string_view name);

// The path on disk that a name means, with '/' as its only separator: tried exactly first;
// where that entry does not exist, each component is matched in its directory ignoring the
// case of a..z (an exact match wins; among several others the lowest in byte order).
// Components that match nothing are kept as given, so the result can be created.
std::string resolve_name(std::string_view name);

// How open_exact_file went.
enum class OpenResult { Opened, CannotOpen, Folder, NotRegularFile };

// Opens the file at path exactly as given (no case folding, a backslash an ordinary byte)
// for reading in binary mode when it is a regular file; null otherwise, with why in result
// (and errno telling why for CannotOpen). A FIFO or a device is refused, never waited on.
std::FILE* open_exact_file(const std::string& path, OpenResult* result = nullptr);

// Opens a regular file for reading in binary mode, resolving the name; null when it cannot
// (also for a directory, a FIFO or a device, which are never waited on).
std::FILE* open_for_reading(std::string_view name);
// The same file as a descriptor, with its size, in as few calls as it takes (the name as
// given is tried first, as resolve_name would); -1 when it cannot be opened.
int open_regular_file(std::string_view name, std::uint64_t& size);

// What tells whether a file has changed since it was looked at: the same device and inode,
// size, and modification and change times to the nanosecond.
struct FileState {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_s = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_s = 0;
    std::int64_t changed_ns = 0;
    bool operator==(const FileState&) const = default;
};
// The state of the file open on fd; false when fstat fails.
bool open_file_state(int fd, FileState& state);
// The state of the regular file of that name, the name found as open_regular_file finds it,
// without opening it; false when there is none.
bool regular_file_state(std::string_view name, FileState& state);

// Find first / find next with attribute mask 0: regular files (links to them included), no
// directories, no names that begin with a dot; names upper-cased, in ascending byte order.
// Two names that differ only in case are one name here: it is given once.
class DirectorySearch {
public:
    // Looks in the directory part of pattern for names that match its last component;
    // false when nothing matches (or the directory cannot be read).
    bool find_first(std::string_view pattern);
    // False when no name is left; found_name() then still holds the last one found.
    bool find_next();
    const std::string& found_name() const { return found_name_; }
    // Every name the search gives, in order, and where it stands: found_name() is
    // names()[given() - 1].
    const std::vector<std::string>& names() const { return names_; }
    std::size_t given() const { return next_; }

private:
    std::vector<std::string> names_;
    std::size_t next_ = 0;
    std::string found_name_;
};

// A dictionary name looked for in place, then in each directory of PATH (':'-separated,
// empty entries skipped), then in ../share/quillmark beside the running program, where an
// installation keeps EMPTY.QLM. A name with '*' or '?', or without a file-name part, is never
// found. Any directory entry of that name counts, a directory too. Gives the absolute path
// of the entry found, in the case it has on disk.
std::optional<std::string> find_dictionary(std::string_view name);
// The same with the running program's folder given; empty leaves out the last place.
std::optional<std::string> find_dictionary(std::string_view name, std::string_view program_folder);

// The folder that holds the running program, from /proc/self/exe; empty when unknown.
std::string program_folder();

// Size of an open file, 64-bit; the file's position is left where it was. 0 for a file
// that cannot be sought.
std::uint64_t file_size(std::FILE* file);

// Writes a new file beside its target under a hidden temporary name and renames it over the
// target only when every byte is written, flushed to the disk and the file closed without
// error. A failure or an object dropped before commit() leaves the target as it was and no
// temporary file behind; a signal that ends the process meanwhile removes it too.
class SafeFileWriter {
public:
    SafeFileWriter() = default;
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;
    ~SafeFileWriter();

    // False when the file cannot be created: no such folder, the name is a folder or
    // another thing than a regular file, no temporary file can be made there. A name that
    // exists under another case of a..z replaces that file; a link to a file replaces the
    // file it points to.
    bool create(std::string_view target);
    // The same for a path taken exactly as given: no case folding, a backslash an ordinary byte.
    bool create_exact(std::string_view path);
    // False once any write has failed (the temporary file is gone then); later writes do
    // nothing.
    bool write(const void* data, std::size_t size);
    // Flushes, syncs, closes and renames; false (and nothing replaced) on any error.
    bool commit();
    // Removes the temporary file; the target stays as it was.
    void discard();

    // The file that commit() replaces, as resolved by create().
    const std::string& target() const { return target_; }
    // Why the last create(), write() or commit() failed: an errno value (EISDIR for a
    // folder, EINVAL for a target that is no regular file), 0 when nothing failed.
    int error() const { return error_; }

private:
    bool create_at(std::string path);
    bool fail(int error);
    void drop_temporary();

    std::FILE* file_ = nullptr;
    std::string target_;
    std::string temporary_;
    bool failed_ = false;
    int error_ = 0;
};

}  // namespace qlm
