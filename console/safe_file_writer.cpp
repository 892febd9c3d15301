// The safe writer: the target's lock, a temporary file beside it (unnamed where the file
// system allows it), renamed over the target when complete.
#include "console/safe_file_writer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <random>
#include <thread>

#include "console/names.h"
#include "console/terminal.h"

namespace qlm {

namespace {

// Signals that would end the process and leave the temporary file are held back while it
// comes into being and is registered for removal.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        sigaddset(&set, SIGHUP);
        sigprocmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t old_;
};

// The folder part of a path whose only separator is '/', up to and including the last one.
std::string_view posix_folder(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash + 1);
}

mode_t current_umask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

constexpr std::string_view kLockSuffix = ".lock";
constexpr std::size_t kRandomLetters = 6;

// ".NAME.XXXXXX" with six random letters and digits, as mkstemp would make it.
std::string temporary_name(const std::string& base) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static thread_local std::mt19937_64 random{std::random_device{}() ^
                                               static_cast<std::uint64_t>(getpid()) << 32};
    std::string name = "." + base + ".";
    for (std::size_t i = 0; i < kRandomLetters; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    return name;
}

// Whether name is one that temporary_name(base) makes.
bool is_temporary_name(std::string_view name, const std::string& base) {
    const std::string head = "." + base + ".";
    if (name.size() != head.size() + kRandomLetters || name.substr(0, head.size()) != head) return false;
    for (char c : name.substr(head.size()))
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

// An exclusive lock on the whole of fd's file, for this open file description; false with
// errno when it is not to be had.
bool try_lock(int fd, bool& would_wait) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
#ifdef F_OFD_SETLK
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
    if (errno != EINVAL) {
        would_wait = errno == EAGAIN || errno == EACCES;
        return false;
    }
#endif
    // A kernel without locks of open file descriptions: the process's own.
    if (fcntl(fd, F_SETLK, &lock) == 0) return true;
    would_wait = errno == EAGAIN || errno == EACCES;
    return false;
}

}  // namespace

SafeFileWriter::~SafeFileWriter() { discard(); }

bool SafeFileWriter::create(std::string_view target) {
    discard();
    if (last_component(target).empty()) return fail(EISDIR);
    return create_at(resolve_name(target));
}

bool SafeFileWriter::create_exact(std::string_view path) {
    discard();
    if (path.empty()) return fail(ENOENT);
    if (path.back() == '/') return fail(EISDIR);
    return create_at(std::string(path));
}

bool SafeFileWriter::fail(int error) {
    error_ = error;
    return false;
}

bool SafeFileWriter::create_at(std::string path) {
    error_ = 0;
    mode_t mode = 0666 & ~current_umask();
    struct stat entry, existing;
    bool replacing = false;
    if (lstat(path.c_str(), &entry) == 0) {
        const bool reaches_file = stat(path.c_str(), &existing) == 0;
        // A folder, FIFO or device is never replaced; a dangling link is, itself.
        if (reaches_file && S_ISDIR(existing.st_mode)) return fail(EISDIR);
        if (reaches_file ? !S_ISREG(existing.st_mode) : !S_ISLNK(entry.st_mode)) return fail(EINVAL);
        if (reaches_file && S_ISLNK(entry.st_mode)) {
            // Writing through a link, as opening it for writing would: the link stays.
            char* real = realpath(path.c_str(), nullptr);
            if (!real) return fail(errno);
            path = real;
            std::free(real);
        }
        replacing = reaches_file;
        if (replacing) mode = existing.st_mode & 07777;
    }

    folder_ = std::string(posix_folder(path));
    base_ = path.substr(folder_.size());
    if (base_.size() > NAME_MAX - 16) base_.resize(NAME_MAX - 16);
    target_ = std::move(path);

    // Without this a file-size limit would kill the process in the middle of the write
    // instead of letting the write fail.
    signal(SIGXFSZ, SIG_IGN);

    if (!lock_target()) return false;
    remove_recorded_temporary();
    if (!open_unnamed(mode) && !open_named(mode)) {
        unlock();
        return false;
    }
    const int fd = fileno(file_);
    if (replacing) {
        // Owner before mode, since a change of owner clears set-id bits. Failing is fine: a
        // user who may not give the file away still gets it with its mode.
        [[maybe_unused]] const int kept_owner = fchown(fd, existing.st_uid, existing.st_gid);
    }
    if (fchmod(fd, mode) != 0) {
        const int saved = errno;
        drop_temporary();
        unlock();
        return fail(saved);
    }
    return true;
}

bool SafeFileWriter::lock_target() {
    const std::string lock_path = folder_ + "." + base_ + std::string(kLockSuffix);
    lock_fd_ = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666 & ~current_umask());
    if (lock_fd_ < 0) return fail(errno);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLockWaitMs);
    for (;;) {
        bool would_wait = false;
        if (try_lock(lock_fd_, would_wait)) return true;
        const int error = errno;
        if (!would_wait || std::chrono::steady_clock::now() >= give_up) {
            unlock();
            return fail(would_wait ? EBUSY : error);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void SafeFileWriter::unlock() {
    if (lock_fd_ >= 0) close(lock_fd_);  // closing the description releases its lock
    lock_fd_ = -1;
}

// The lock file holds the name of the named temporary of a save in progress, or nothing;
// under the lock, a name there is one that a killed save left.
void SafeFileWriter::remove_recorded_temporary() {
    char recorded[NAME_MAX + 2];
    const ssize_t length = pread(lock_fd_, recorded, sizeof recorded, 0);
    if (length <= 0) return;
    std::string_view name(recorded, static_cast<std::size_t>(length));
    if (!name.empty() && name.back() == '\n') name.remove_suffix(1);
    if (is_temporary_name(name, base_)) unlink((folder_ + std::string(name)).c_str());
    [[maybe_unused]] const int emptied = ftruncate(lock_fd_, 0);
}

bool SafeFileWriter::record_temporary(const std::string& name) {
    const std::string line = name.empty() ? std::string() : name + "\n";
    if (pwrite(lock_fd_, line.data(), line.size(), 0) != static_cast<ssize_t>(line.size())) return fail(errno);
    if (ftruncate(lock_fd_, static_cast<off_t>(line.size())) != 0) return fail(errno);
    return true;
}

bool SafeFileWriter::open_unnamed(mode_t mode) {
#ifdef O_TMPFILE
    // Naming it later goes through /proc, as linkat with AT_EMPTY_PATH needs a capability.
    if (access("/proc/self/fd", X_OK) != 0) return false;
    const int fd = open(folder_.empty() ? "." : folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd < 0) return false;
    file_ = fdopen(fd, "wb");
    if (!file_) {
        close(fd);
        return false;
    }
    unnamed_ = true;
    return true;
#else
    (void)mode;
    return false;
#endif
}

bool SafeFileWriter::open_named(mode_t mode) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temporary_name(base_);
        if (!record_temporary(name)) return false;
        const std::string path = folder_ + name;
        int fd;
        {
            SignalsHeld held;
            fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (fd >= 0) {
                temporary_ = path;
                set_interrupt_cleanup_path(temporary_.c_str());
            }
        }
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            const int saved = errno;
            record_temporary({});
            return fail(saved);
        }
        file_ = fdopen(fd, "wb");
        if (!file_) {
            const int saved = errno;
            close(fd);
            drop_temporary();
            return fail(saved);
        }
        return true;
    }
    return fail(EEXIST);
}

// Gives the unnamed file its temporary name, for the rename.
bool SafeFileWriter::name_unnamed() {
    const std::string proc = "/proc/self/fd/" + std::to_string(fileno(file_));
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temporary_name(base_);
        if (!record_temporary(name)) return false;
        const std::string path = folder_ + name;
        SignalsHeld held;
        if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temporary_ = path;
            set_interrupt_cleanup_path(temporary_.c_str());
            unnamed_ = false;
            return true;
        }
        if (errno != EEXIST) return fail(errno);
    }
    return fail(EEXIST);
}

bool SafeFileWriter::write(const void* data, std::size_t size) {
    if (!file_ || failed_) return false;
    if (size != 0 && std::fwrite(data, 1, size, file_) != size) {
        const int saved = errno;
        failed_ = true;
        drop_temporary();
        unlock();
        return fail(saved);
    }
    return true;
}

SafeFileWriter::Against SafeFileWriter::target_against(const ReadFile& read) const {
    if (resolved_path(target_) != read.path) return Against::OtherFile;
    ReadFile now;
    const int error = look_at_file(target_, now);
    if (error == ENOENT) return Against::Gone;
    return error == 0 && now.state == read.state ? Against::AsRead : Against::Changed;
}

// Flushed, synced, named and closed: the temporary file complete under its name.
bool SafeFileWriter::finish_file() {
    if (!file_ || failed_) {
        const int error = error_ != 0 ? error_ : EBADF;
        discard();
        return fail(error);
    }
    bool good = std::fflush(file_) == 0 && !std::ferror(file_);
    int error = good ? 0 : errno;
    // A file system that cannot sync (EINVAL) still has the data once the file is closed.
    if (good && fsync(fileno(file_)) != 0 && errno != EINVAL && errno != ENOTSUP) {
        good = false;
        error = errno;
    }
    if (good && unnamed_ && !name_unnamed()) {
        good = false;
        error = error_;
    }
    if (std::fclose(file_) != 0 && good) {
        good = false;
        error = errno;
    }
    file_ = nullptr;
    unnamed_ = false;
    if (!good) {
        drop_temporary();
        unlock();
        return fail(error);
    }
    return true;
}

// The rename itself lasts only once the folder is synced; a failure here loses nothing.
void SafeFileWriter::sync_folder() const {
    const int dir_fd = open(folder_.empty() ? "." : folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
        fsync(dir_fd);
        close(dir_fd);
    }
}

// The finished file renamed to name, its temporary name let go; the lock is kept.
bool SafeFileWriter::rename_finished(const std::string& name) {
    if (!finish_file()) return false;
    if (rename(temporary_.c_str(), name.c_str()) != 0) {
        const int error = errno;
        drop_temporary();
        unlock();
        return fail(error);
    }
    set_interrupt_cleanup_path(nullptr);
    temporary_.clear();
    record_temporary({});
    return true;
}

bool SafeFileWriter::commit() {
    if (!rename_finished(target_)) return false;
    sync_folder();
    unlock();
    error_ = 0;
    return true;
}

bool SafeFileWriter::stage(const std::string& staged) {
    if (!rename_finished(staged)) return false;
    staged_ = staged;
    error_ = 0;
    return true;
}

bool SafeFileWriter::commit_staged() {
    if (staged_.empty()) return fail(EBADF);
    // A staged file that cannot be put in place stays: it is what the pair's readers need.
    const bool renamed = rename(staged_.c_str(), target_.c_str()) == 0;
    const int error = errno;
    staged_.clear();
    if (renamed) sync_folder();
    unlock();
    if (!renamed) return fail(error);
    error_ = 0;
    return true;
}

void SafeFileWriter::discard() {
    drop_temporary();
    if (!staged_.empty()) {
        unlink(staged_.c_str());
        staged_.clear();
    }
    unlock();
    failed_ = false;
    error_ = 0;
}

void SafeFileWriter::drop_temporary() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    unnamed_ = false;
    if (!temporary_.empty()) {
        SignalsHeld held;
        unlink(temporary_.c_str());
        set_interrupt_cleanup_path(nullptr);
        temporary_.clear();
    }
    if (lock_fd_ >= 0) record_temporary({});
}

}  // namespace qlm
