// The file services on POSIX: DOS wildcards and case-insensitive names over a case-sensitive
// file system, the sorted directory search, the dictionary lookup along PATH and the
// replace-on-commit writer. Nothing here reports to the user; callers decide what fails.
#include "console/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "core/letters.h"
#include "console/terminal.h"

namespace qlm {

void add_default_extension(std::string& name, std::string_view extension) {
    std::size_t component = directory_part(name).size();
    std::size_t dot = name.rfind('.');
    bool has_own_dot = dot != std::string::npos && dot >= component;
    if (!has_own_dot || (dot > component && name[dot - 1] == '.')) {
        name += '.';
    } else {
        name.resize(dot + 1);
    }
    name += extension;
}

static_assert(sizeof(off_t) >= 8, "file sizes and positions must be 64-bit");

namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper_latin(a[i]) != upper_latin(b[i])) return false;
    return true;
}

// One part (base or extension) against its pattern part. A table instead of recursion, so
// that a pattern full of '*' costs no more than a plain one.
bool match_part(std::string_view pattern, std::string_view name) {
    const std::size_t p_size = pattern.size(), n_size = name.size();
    // row i: whether pattern[i..] matches name[j..], for every j
    std::vector<char> next(n_size + 1, 0), row(n_size + 1, 0);
    next[n_size] = 1;
    for (std::size_t i = p_size; i-- > 0;) {
        const char p = pattern[i];
        for (std::size_t j = n_size + 1; j-- > 0;) {
            const bool more = j < n_size;
            if (p == '*')
                row[j] = next[j] || (more && row[j + 1]);
            else if (p == '?')
                row[j] = more ? next[j + 1] : next[j];
            else
                row[j] = more && upper_latin(p) == upper_latin(name[j]) && next[j + 1];
        }
        std::swap(row, next);
    }
    return next[0];
}

std::pair<std::string_view, std::string_view> split_extension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return {name, {}};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

bool entry_exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::string with_slashes(std::string_view name) {
    std::string path(name);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// The entry of directory that equals component ignoring the case of a..z; the lowest in
// byte order when there are several, so that the choice never depends on the disk's order.
std::optional<std::string> find_in_directory(const std::string& directory, std::string_view component) {
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    if (!dir) return std::nullopt;
    std::optional<std::string> best;
    while (const dirent* entry = readdir(dir)) {
        std::string_view entry_name = entry->d_name;
        if (!same_ignoring_case(entry_name, component)) continue;
        if (!best || entry_name < *best) best = std::string(entry_name);
    }
    closedir(dir);
    return best;
}

std::string absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    std::string directory;
    if (char* cwd = getcwd(nullptr, 0)) {
        directory = cwd;
        std::free(cwd);
    } else {
        return path;  // the current directory is gone; the relative path still opens
    }
    std::string_view rest = path;
    while (rest.substr(0, 2) == "./") rest.remove_prefix(2);
    if (directory.empty() || directory.back() != '/') directory.push_back('/');
    return directory + std::string(rest);
}

bool exists_following_links(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A dictionary's file name in one of the folders that the lookup tries after the name itself.
std::optional<std::string> find_in_folder(std::string_view folder, std::string_view file_name) {
    std::string candidate(folder);
    if (candidate.back() != '/') candidate.push_back('/');
    candidate.append(file_name);
    candidate = resolve_name(candidate);
    if (!exists_following_links(candidate)) return std::nullopt;
    return absolute(candidate);
}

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

std::string_view directory_part(std::string_view name) {
    for (std::size_t i = name.size(); i-- > 0;)
        if (is_separator(name[i])) return name.substr(0, i + 1);
    return {};
}

std::string_view last_component(std::string_view name) { return name.substr(directory_part(name).size()); }

bool wildcard_match(std::string_view pattern, std::string_view name) {
    const auto [pattern_base, pattern_extension] = split_extension(pattern);
    const auto [name_base, name_extension] = split_extension(name);
    return match_part(pattern_base, name_base) && match_part(pattern_extension, name_extension);
}

std::string resolve_name(std::string_view name) {
    const std::string exact = with_slashes(name);
    if (exact.empty() || entry_exists(exact)) return exact;

    std::string result = exact[0] == '/' ? "/" : "";
    bool searching = true;  // false once a directory on the way does not exist
    std::size_t pos = 0;
    while (pos < exact.size()) {
        const std::size_t end = std::min(exact.find('/', pos), exact.size());
        const std::string_view component = std::string_view(exact).substr(pos, end - pos);
        pos = end + 1;
        if (component.empty()) continue;  // doubled separators mean one
        std::string chosen(component);
        if (searching && component != "." && component != ".." && !entry_exists(result + chosen)) {
            if (auto found = find_in_directory(result, component))
                chosen = *found;
            else
                searching = false;
        }
        result += chosen;
        if (end < exact.size()) result.push_back('/');
    }
    return result;
}

std::FILE* open_exact_file(const std::string& path, OpenResult* result) {
    OpenResult ignored;
    OpenResult& outcome = result ? *result : ignored;
    outcome = OpenResult::CannotOpen;
    // Non-blocking, so that a FIFO of that name is refused instead of waited on.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    const bool known = fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode)) {
        const int saved = errno;
        if (known) outcome = S_ISDIR(st.st_mode) ? OpenResult::Folder : OpenResult::NotRegularFile;
        close(fd);
        errno = saved;
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = fdopen(fd, "rb");
    if (!file) {
        close(fd);
        return nullptr;
    }
    outcome = OpenResult::Opened;
    return file;
}

int open_regular_file(std::string_view name, std::uint64_t& size) {
    // Non-blocking, so that a FIFO of that name is refused instead of waited on; it changes
    // nothing for a regular file.
    const std::string exact = with_slashes(name);
    int fd = exact.empty() ? -1 : open(exact.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && (exact.empty() || errno == ENOENT || errno == ENOTDIR)) {
        const std::string path = resolve_name(name);
        if (!path.empty() && path != exact) fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    size = static_cast<std::uint64_t>(st.st_size);
    return fd;
}

namespace {

FileState state_of(const struct stat& st) {
    FileState state;
    state.device = static_cast<std::uint64_t>(st.st_dev);
    state.inode = static_cast<std::uint64_t>(st.st_ino);
    state.size = static_cast<std::uint64_t>(st.st_size);
    state.modified_s = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    state.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    state.changed_s = static_cast<std::int64_t>(st.st_ctim.tv_sec);
    state.changed_ns = static_cast<std::int64_t>(st.st_ctim.tv_nsec);
    return state;
}

}  // namespace

bool open_file_state(int fd, FileState& state) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    state = state_of(st);
    return true;
}

bool regular_file_state(std::string_view name, FileState& state) {
    const std::string exact = with_slashes(name);
    struct stat st;
    int result = exact.empty() ? -1 : stat(exact.c_str(), &st);
    if (result != 0 && (exact.empty() || errno == ENOENT || errno == ENOTDIR)) {
        const std::string path = resolve_name(name);
        if (!path.empty() && path != exact) result = stat(path.c_str(), &st);
    }
    if (result != 0 || !S_ISREG(st.st_mode)) return false;
    state = state_of(st);
    return true;
}

std::FILE* open_for_reading(std::string_view name) {
    const std::string path = resolve_name(name);
    if (path.empty()) return nullptr;
    return open_exact_file(path);
}

bool DirectorySearch::find_first(std::string_view pattern) {
    names_.clear();
    next_ = 0;
    const std::string_view folder = directory_part(pattern);
    const std::string_view mask = pattern.substr(folder.size());
    const std::string directory = folder.empty() ? std::string(".") : resolve_name(folder);

    DIR* dir = opendir(directory.c_str());
    if (!dir) return false;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.empty() || name[0] == '.' || !wildcard_match(mask, name)) continue;
        // The folder says what most entries are; only links and the unknown are looked at.
        bool regular = entry->d_type == DT_REG;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st;
            regular = fstatat(dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
        }
        if (!regular) continue;
        std::string upper(name);
        std::transform(upper.begin(), upper.end(), upper.begin(), upper_latin);
        names_.push_back(std::move(upper));
    }
    closedir(dir);
    // std::string orders by unsigned bytes, which is the order promised.
    std::sort(names_.begin(), names_.end());
    names_.erase(std::unique(names_.begin(), names_.end()), names_.end());
    return find_next();
}

bool DirectorySearch::find_next() {
    if (next_ >= names_.size()) return false;
    found_name_ = names_[next_++];
    return true;
}

std::optional<std::string> find_dictionary(std::string_view name) {
    return find_dictionary(name, program_folder());
}

std::optional<std::string> find_dictionary(std::string_view name, std::string_view program_folder) {
    if (name.find_first_of("*?") != std::string_view::npos) return std::nullopt;
    const std::string_view file_name = last_component(name);
    if (file_name.empty()) return std::nullopt;

    const std::string in_place = resolve_name(name);
    if (exists_following_links(in_place)) return absolute(in_place);

    const char* path_variable = std::getenv("PATH");
    std::string_view entries = path_variable ? path_variable : "";
    while (!entries.empty()) {
        const std::size_t colon = std::min(entries.find(':'), entries.size());
        const std::string_view entry = entries.substr(0, colon);
        entries.remove_prefix(std::min(colon + 1, entries.size()));
        if (entry.empty()) continue;
        if (auto found = find_in_folder(entry, file_name)) return found;
    }

    if (program_folder.empty()) return std::nullopt;
    // The program's folder is a real path, so going up from it by name is going up on disk.
    const std::string shared = (std::filesystem::path(program_folder) / "../share/quillmark")
                                   .lexically_normal()
                                   .string();
    return find_in_folder(shared, file_name);
}

std::string program_folder() {
    char buffer[PATH_MAX];
    const ssize_t size = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (size <= 0 || static_cast<std::size_t>(size) >= sizeof buffer) return {};
    return std::string(directory_part(std::string_view(buffer, static_cast<std::size_t>(size))));
}

std::uint64_t file_size(std::FILE* file) {
    const off_t here = ftello(file);
    if (here < 0 || fseeko(file, 0, SEEK_END) != 0) return 0;
    const off_t end = ftello(file);
    fseeko(file, here, SEEK_SET);
    return end < 0 ? 0 : static_cast<std::uint64_t>(end);
}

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
