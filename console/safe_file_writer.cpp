// The safe writer: a hidden temporary file beside the target, renamed over it when complete.
#include "console/safe_file_writer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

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

    const std::string_view folder = posix_folder(path);
    std::string base = path.substr(folder.size());
    if (base.size() > NAME_MAX - 16) base.resize(NAME_MAX - 16);
    std::string temporary = std::string(folder) + "." + base + ".XXXXXX";

    // Without this a file-size limit would kill the process in the middle of the write
    // instead of letting the write fail.
    signal(SIGXFSZ, SIG_IGN);

    int fd;
    {
        SignalsHeld held;
        fd = mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0) return fail(errno);
        temporary_ = std::move(temporary);
        set_interrupt_cleanup_path(temporary_.c_str());
    }
    if (replacing) {
        // Owner before mode, since a change of owner clears set-id bits. Failing is fine: a
        // user who may not give the file away still gets it with its mode.
        [[maybe_unused]] const int kept_owner = fchown(fd, existing.st_uid, existing.st_gid);
    }
    file_ = fchmod(fd, mode) == 0 ? fdopen(fd, "wb") : nullptr;
    if (!file_) {
        const int saved = errno;
        close(fd);
        drop_temporary();
        return fail(saved);
    }
    target_ = std::move(path);
    return true;
}

bool SafeFileWriter::write(const void* data, std::size_t size) {
    if (!file_ || failed_) return false;
    if (size != 0 && std::fwrite(data, 1, size, file_) != size) {
        const int saved = errno;
        failed_ = true;
        drop_temporary();
        return fail(saved);
    }
    return true;
}

bool SafeFileWriter::commit() {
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
    if (std::fclose(file_) != 0 && good) {
        good = false;
        error = errno;
    }
    file_ = nullptr;
    if (good && rename(temporary_.c_str(), target_.c_str()) != 0) {
        good = false;
        error = errno;
    }
    if (!good) {
        drop_temporary();
        return fail(error);
    }
    set_interrupt_cleanup_path(nullptr);
    temporary_.clear();

    // The rename itself lasts only once the folder is synced; a failure here loses nothing.
    const std::string folder(posix_folder(target_));
    const int dir_fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
        fsync(dir_fd);
        close(dir_fd);
    }
    return true;
}

void SafeFileWriter::discard() {
    drop_temporary();
    failed_ = false;
    error_ = 0;
}

void SafeFileWriter::drop_temporary() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporary_.empty()) {
        SignalsHeld held;
        unlink(temporary_.c_str());
        set_interrupt_cleanup_path(nullptr);
        temporary_.clear();
    }
}

}  // namespace qlm
