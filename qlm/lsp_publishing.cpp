// What was sent is kept as a digest and a size, not as the text: a megabyte's diagnostics are
// a quarter of a megabyte of JSON, and a collision of the two is past any chance of meeting.
#include "qlm/lsp_publishing.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace qlm {

void Publishing::changed(const std::string& uri, Clock::time_point now, std::chrono::milliseconds delay) {
    due_[uri] = now + delay;
}

std::optional<Publishing::Clock::time_point> Publishing::next_due() const {
    if (due_.empty()) return std::nullopt;
    return std::min_element(due_.begin(), due_.end(), [](const auto& a, const auto& b) { return a.second < b.second; })
        ->second;
}

std::vector<std::string> Publishing::take_due(Clock::time_point now) {
    std::vector<std::string> due;
    for (auto it = due_.begin(); it != due_.end();) {
        if (it->second > now) {
            ++it;
            continue;
        }
        due.push_back(it->first);
        it = due_.erase(it);
    }
    return due;
}

bool Publishing::take_if_new(const std::string& uri, std::string_view items) {
    due_.erase(uri);
    const Sent now{std::hash<std::string_view>{}(items), items.size()};
    auto [it, added] = sent_.try_emplace(uri, now);
    if (added) return true;
    if (it->second.digest == now.digest && it->second.size == now.size) return false;
    it->second = now;
    return true;
}

void Publishing::forget(const std::string& uri) {
    sent_.erase(uri);
    due_.erase(uri);
}

std::string Publishing::digest_of(std::string_view items) {
    char name[40];
    std::snprintf(name, sizeof name, "%zx-%zx", std::hash<std::string_view>{}(items), items.size());
    return name;
}

}  // namespace qlm
