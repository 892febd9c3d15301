// inotify(7), non-blocking: events are taken whenever poll says the descriptor is readable,
// until none is left.
#include "qlm/lsp_file_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "console/file_state.h"

namespace qlm {

namespace {

// What is done to a name in the folder that may change the file it names.
constexpr unsigned kNameEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM;
// What is done to the folder itself: the path no longer leads into it.
constexpr unsigned kFolderEvents = IN_DELETE_SELF | IN_MOVE_SELF;

// The folder of a path (with no '/' in it, "."), and the name in it.
void split_path(const std::string& path, std::string& folder, std::string& name) {
    const std::size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

FileWatch::~FileWatch() {
    if (fd_ >= 0) close(fd_);
}

bool FileWatch::watch(const std::string& path) {
    path_ = path;
    return set_watches(places_of(path));
}

bool FileWatch::refresh() { return set_watches(places_of(path_)); }

bool FileWatch::complete() const {
    return std::all_of(places_.begin(), places_.end(), [](const Place& place) { return place.wd >= 0; });
}

// The name as given, and the one its links lead to where that is another.
std::vector<FileWatch::Place> FileWatch::places_of(const std::string& path) const {
    std::vector<Place> places;
    if (path.empty()) return places;
    Place given;
    split_path(path, given.folder, given.name);
    places.push_back(given);
    const std::string resolved = resolved_path(path);
    if (!resolved.empty() && resolved != path) {
        Place target;
        split_path(resolved, target.folder, target.name);
        if (target.folder != given.folder || target.name != given.name) places.push_back(target);
    }
    return places;
}

bool FileWatch::set_watches(std::vector<Place> places) {
    error_ = 0;
    if (fd_ < 0 && !places.empty()) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0) {
            error_ = errno;
            places_.clear();
            return false;
        }
    }
    for (Place& place : places) {
        // The same folder watched again gives back its watch.
        place.wd = inotify_add_watch(fd_, place.folder.c_str(), kNameEvents | kFolderEvents | IN_ONLYDIR);
        if (place.wd < 0 && error_ == 0) error_ = errno;
    }
    for (const Place& old : places_) {
        const bool kept = std::any_of(places.begin(), places.end(), [&](const Place& place) { return place.wd == old.wd; });
        if (old.wd >= 0 && !kept) inotify_rm_watch(fd_, old.wd);
    }
    places_ = std::move(places);
    return error_ == 0;
}

bool FileWatch::take_events() {
    if (fd_ < 0) return false;
    bool touched = false;
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t got = read(fd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return touched;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            touched = touches_file(event->wd, event->mask, event->len != 0 ? event->name : "") || touched;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

// Whether the event may have changed the file; a watch that the event ended is forgotten.
bool FileWatch::touches_file(int wd, unsigned mask, const char* name) {
    if (mask & IN_Q_OVERFLOW) return true;  // events were lost: any of them may have been one
    if (mask & (IN_IGNORED | kFolderEvents)) {
        const bool ours = std::any_of(places_.begin(), places_.end(), [&](const Place& place) { return place.wd == wd; });
        forget_watch(wd);
        return ours;
    }
    if (!(mask & kNameEvents)) return false;
    return std::any_of(places_.begin(), places_.end(),
                       [&](const Place& place) { return place.wd == wd && place.name == name; });
}

void FileWatch::forget_watch(int wd) {
    for (Place& place : places_) {
        if (place.wd != wd) continue;
        // A moved folder's watch would go on watching it where it is now.
        inotify_rm_watch(fd_, wd);
        place.wd = -1;
    }
}

}  // namespace qlm
