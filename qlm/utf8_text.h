// Quoting a piece of input in a message so that any bytes at all stay one readable line;
// decoding is core/utf8.h's.
#pragma once

#include <string>
#include <string_view>

#include "core/utf8.h"

namespace qlm {

// The text in double quotes, with controls, quotes, backslashes and bytes that are no UTF-8
// written as escapes; a long text is cut, with "..." behind it.
std::string in_quotes(std::string_view text);

}  // namespace qlm
