// When the language server sends a document's diagnostics: the changes of a burst (a word
// typed, a paste in steps, a client's replay) settle first, the document judged once the
// settle delay has passed with no further change; and a document is sent its diagnostics
// only when they differ from the last ones it was sent, so that an edit that changes no
// diagnostic costs the client nothing. Both are forgotten when a document is closed, so that
// a document opened again gets its diagnostics. Judging and writing the message are the
// server's; the wait for input, and so for the time to come, is the command's.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qlm {

// Long enough for the changes of a word typed quickly to come as one, short enough not to
// be seen.
inline constexpr std::chrono::milliseconds kDefaultSettleDelay{150};

class Publishing {
public:
    using Clock = std::chrono::steady_clock;

    // A change came to uri at now: it is due once delay has passed with no other.
    void changed(const std::string& uri, Clock::time_point now, std::chrono::milliseconds delay);
    // The earliest time a document is due; none when no change is settling.
    std::optional<Clock::time_point> next_due() const;
    // The documents due at now, taken off the settling ones.
    std::vector<std::string> take_due(Clock::time_point now);

    // Whether items (a diagnostics array as sent) differ from those last sent to uri; when
    // they do, they are taken as sent. Whatever is settling for uri is settled by it.
    bool take_if_new(const std::string& uri, std::string_view items);
    // The document is closed: nothing of it is kept.
    void forget(const std::string& uri);

    // A name of items (a pull's resultId): the same for the same items.
    static std::string digest_of(std::string_view items);

private:
    struct Sent {
        std::size_t digest = 0;
        std::size_t size = 0;
    };
    std::map<std::string, Sent> sent_;
    std::map<std::string, Clock::time_point> due_;
};

}  // namespace qlm
