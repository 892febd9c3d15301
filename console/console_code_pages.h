// The single-byte code pages a console may be in (KOI8-R, CP1251, ISO-8859-5): how the
// programs' CP866 texts are shown there and how its keys read back. A UTF-8 console is
// core/utf8.h's; choosing by the locale is the terminal's.
#pragma once

#include <array>

namespace qlm {

// A console in a single-byte Russian code page: the program's CP866 texts are shown in it and
// its keys read back. A CP866 character it lacks (box drawing, mostly) is shown as '?'; one of
// its keys that CP866 lacks is no answer to anything.
struct SingleByteConsole {
    std::array<char, 128> shown;          // CP866 80..FF as the console's bytes
    std::array<short, 128> key;           // the console's 80..FF as CP866 bytes, or -1
};

// The single-byte console of a locale's codeset, by glibc's names; null for the others.
const SingleByteConsole* single_byte_console(const char* codeset);

// Whether a locale's codeset is UTF-8.
bool is_utf8_codeset(const char* codeset);

}  // namespace qlm
