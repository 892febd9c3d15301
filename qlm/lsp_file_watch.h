// Watching one file for what other programs do to it, by inotify on its folder: the file's
// name as given and, where links lead elsewhere, the name of the file they resolve to in that
// one's folder. A name is written (closed after writing), renamed to or from, created or
// removed; events on the folders' other names (the safe writer's lock and temporary files
// among them) are passed over. Watching the folder, not the file, sees a file replaced by a
// rename, which a watch on the file's inode would not.
//
// What a change means is the caller's to find out (it looks at the file); this only says that
// there may be one. A folder that is removed or moved ends its watch; refresh() sets it again
// once the path leads to a folder again.
#pragma once

#include <string>
#include <vector>

namespace qlm {

class FileWatch {
public:
    FileWatch() = default;
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // Watches the file at path from now on, a watch of another path dropped; an empty path
    // watches nothing. False, with the errno in error(), when a folder could not be watched.
    bool watch(const std::string& path);
    // Sets again what a folder's removal or move, or a link's new target, took away; false as
    // watch() gives it.
    bool refresh();
    // Whether every folder of the path is watched.
    bool complete() const;

    const std::string& path() const { return path_; }
    // The descriptor that is readable when events are pending; -1 when nothing is watched.
    int fd() const { return fd_; }
    // Takes every event pending on fd(); true when one may have changed the file.
    bool take_events();
    int error() const { return error_; }

private:
    // A name watched in a folder; wd is -1 while the folder is not watched.
    struct Place {
        std::string folder;
        std::string name;
        int wd = -1;
    };

    std::vector<Place> places_of(const std::string& path) const;
    bool set_watches(std::vector<Place> places);
    bool touches_file(int wd, unsigned mask, const char* name);
    void forget_watch(int wd);

    std::string path_;
    std::vector<Place> places_;
    int fd_ = -1;
    int error_ = 0;
};

}  // namespace qlm
