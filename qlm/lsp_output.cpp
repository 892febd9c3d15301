// Non-blocking writes on the client's pipe; EAGAIN leaves the rest queued for the next time
// poll says the pipe has room.
#include "qlm/lsp_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/fd_io.h"
#include "qlm/lsp_diagnostics.h"
#include "qlm/lsp_messages.h"

namespace qlm {

OutputQueue::OutputQueue(int fd) : fd_(fd) {
    struct stat status;
    if (::fstat(fd, &status) != 0 || !(S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode))) return;
    flags_before_ = ::fcntl(fd, F_GETFL);
    nonblocking_ = flags_before_ >= 0 && ::fcntl(fd, F_SETFL, flags_before_ | O_NONBLOCK) == 0;
}

void OutputQueue::drop_unbegun(std::string_view document) {
    const auto begun = queue_.begin() + (written_ > 0 ? 1 : 0);
    queue_.erase(std::remove_if(begun, queue_.end(), [&](const Queued& q) { return q.document == document; }),
                 queue_.end());
}

void OutputQueue::send(std::string_view body) {
    if (failed_) return;
    const std::string_view document = published_document(body);
    if (!document.empty()) drop_unbegun(document);
    queue_.push_back({framed(body), std::string(document)});
    write_some();
}

void OutputQueue::write_some() {
    while (!queue_.empty() && !failed_) {
        const std::string& bytes = queue_.front().bytes;
        if (!nonblocking_) {
            failed_ = !write_fully(fd_, bytes.data(), bytes.size());
        } else {
            const ssize_t wrote = ::write(fd_, bytes.data() + written_, bytes.size() - written_);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (wrote <= 0) {
                failed_ = true;
                return;
            }
            written_ += static_cast<std::size_t>(wrote);
            if (written_ < bytes.size()) continue;
        }
        written_ = 0;
        queue_.pop_front();
    }
}

void OutputQueue::finish() {
    if (nonblocking_) {
        ::fcntl(fd_, F_SETFL, flags_before_);
        nonblocking_ = false;
        if (!queue_.empty() && written_ > 0 && !failed_) {
            const std::string& bytes = queue_.front().bytes;
            failed_ = !write_fully(fd_, bytes.data() + written_, bytes.size() - written_);
            written_ = 0;
            queue_.pop_front();
        }
    }
    write_some();
}

}  // namespace qlm
