// Message bodies as the language server reads them: a client may send bytes that are not
// UTF-8 (a file read in another encoding, a buffer cut inside a character), and the JSON
// parser refuses a body with any such byte, which would drop a whole document for one byte.
// The body is repaired first, each ill-formed sequence read as U+FFFD as a client's editor
// shows it. Telling the user is the server's.
#pragma once

#include <cstddef>
#include <string>

namespace qlm {

// Replaces each maximal ill-formed subsequence of text (Unicode's "maximal subpart": the
// longest start of a well-formed sequence, or a single byte) with U+FFFD, in place; gives
// how many were replaced. A well-formed text is only read, never copied.
std::size_t repair_utf8(std::string& text);

}  // namespace qlm
