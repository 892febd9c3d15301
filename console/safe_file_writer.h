// Writing a file so that it replaces its target only once it is complete, and so that no
// failure, and no signal that ends the process, leaves a half-written target or a
// temporary file behind.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace qlm {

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
