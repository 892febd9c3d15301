// Writing a file that several programs may write, so that it replaces its target only once it
// is complete, no save undoes another's unseen, and no failure, signal or kill leaves a
// half-written target or a temporary file behind for good. What to write when the file
// changed since it was read is the caller's (see target_against).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "console/file_state.h"

namespace qlm {

// Every save of a shared file goes through one of these:
// - From create() to commit() or discard() it holds an exclusive advisory lock (fcntl, on the
//   open file description) on the lock file ".NAME.lock" beside the link-resolved target,
//   which stays there; never on the target itself, whose inode the rename replaces. Readers
//   never lock. The wait for another save's lock is bounded (kLockWait), then EBUSY.
// - The new file is written unnamed (O_TMPFILE) where the file system allows it, else under a
//   hidden name ".NAME.XXXXXX"; it is named, and renamed over the target, only once every byte
//   is written, flushed to the disk and the file closed without error.
// - A named temporary is recorded in the lock file before it comes into being, so that one
//   that a kill left is removed by the next save of the same target, under its lock, and only
//   that one: never a file of another target's, and never judged by a process id.
// A failure or an object dropped before commit() leaves the target as it was and no temporary
// file behind; a signal that ends the process meanwhile removes it too.
//
// Over NFS, O_TMPFILE is refused and the hidden name is used. The lock holds across machines
// where the mount has network locks; a mount with local locks (local_lock, nolock) makes it
// hold on one machine only. Opening the target anew (target_against) revalidates its
// attributes, as NFS does on every open.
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
    // Removes the temporary file (and a staged one); the target stays as it was.
    void discard();

    // For the first of two files saved as a pair: as commit(), but the complete file is
    // renamed to staged (a name in the target's folder) instead, and the lock is kept;
    // commit_staged() then renames it over the target. A kill between the two leaves the
    // staged file, whole, for the pair's next reader or save to settle.
    bool stage(const std::string& staged);
    bool commit_staged();

    // The file that commit() replaces, as resolved by create().
    const std::string& target() const { return target_; }

    // Whether the target, after create() and under its lock, is the file that read describes
    // and whether it is still as read: opened anew, its state compared.
    enum class Against { OtherFile, AsRead, Changed, Gone };
    Against target_against(const ReadFile& read) const;
    // Why the last create(), write() or commit() failed: an errno value (EISDIR for a
    // folder, EINVAL for a target that is no regular file, EBUSY for a lock not had in time),
    // 0 when nothing failed.
    int error() const { return error_; }

    // How long create() waits for another save of the same target to end.
    static constexpr int kLockWaitMs = 30'000;

private:
    bool create_at(std::string path);
    bool lock_target();
    bool open_unnamed(mode_t mode);
    bool open_named(mode_t mode);
    bool name_unnamed();
    bool record_temporary(const std::string& name);
    void remove_recorded_temporary();
    bool fail(int error);
    bool finish_file();
    bool rename_finished(const std::string& name);
    void sync_folder() const;
    void drop_temporary();
    void unlock();

    std::FILE* file_ = nullptr;
    std::string target_;
    std::string folder_;     // the target's folder, with its last '/', or empty for "."
    std::string base_;       // the target's name in it, as far as temporary names take it
    std::string temporary_;  // the named temporary, while there is one
    std::string staged_;     // the staged file, between stage() and commit_staged()
    bool unnamed_ = false;   // file_ is an O_TMPFILE file, not yet named
    int lock_fd_ = -1;
    bool failed_ = false;
    int error_ = 0;
};

}  // namespace qlm
