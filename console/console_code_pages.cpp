// The single-byte consoles' tables, made at compile time from the code pages.
#include "console/console_code_pages.h"

#include <strings.h>

#include "core/code_pages.h"

namespace qlm {

namespace {

constexpr SingleByteConsole make_single_byte_console(const CodePageHigh& code_page) {
    SingleByteConsole console{};
    for (int i = 0; i < 128; ++i) {
        int byte = byte_of_unicode(code_page, kCp866High[i]);
        console.shown[i] = static_cast<char>(byte >= 0 ? byte : '?');
        char32_t typed = code_page[i];
        console.key[i] = static_cast<short>(typed != 0 ? cp866_from_unicode(typed) : -1);
    }
    return console;
}

constexpr SingleByteConsole kKoi8rConsole = make_single_byte_console(kKoi8rHigh);
constexpr SingleByteConsole kCp1251Console = make_single_byte_console(kWindows1251High);
constexpr SingleByteConsole kIso8859_5Console = make_single_byte_console(kIso8859_5High);

}  // namespace

const SingleByteConsole* single_byte_console(const char* codeset) {
    if (codeset == nullptr) return nullptr;
    if (::strcasecmp(codeset, "KOI8-R") == 0) return &kKoi8rConsole;
    if (::strcasecmp(codeset, "CP1251") == 0) return &kCp1251Console;
    if (::strcasecmp(codeset, "ISO-8859-5") == 0) return &kIso8859_5Console;
    return nullptr;
}


bool is_utf8_codeset(const char* codeset) {
    return codeset != nullptr && (::strcasecmp(codeset, "UTF-8") == 0 || ::strcasecmp(codeset, "UTF8") == 0);
}

}  // namespace qlm
