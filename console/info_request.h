// The two arguments that Linux users expect of every command, --help and --version. They
// count only as the one argument of a command line: anywhere else they keep the meaning that
// the program's own command line gives them (for the builder, an unknown option).
#pragma once

#include <string_view>

namespace qlm {

enum class InfoRequest { None, Help, Version };

inline InfoRequest info_request(std::string_view only_argument) {
    if (only_argument == "--help") return InfoRequest::Help;
    if (only_argument == "--version") return InfoRequest::Version;
    return InfoRequest::None;
}

// The banner without the empty line that stands under it on every run.
inline std::string_view banner_line(std::string_view banner) {
    return banner.substr(0, banner.find('\n') + 1);
}

}  // namespace qlm
