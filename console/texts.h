// Every text the programs show, as the code page 866 bytes they are defined in.
// Texts are written here as UTF-8 literals and turned into CP866 at compile time, so the
// source stays readable while the binary holds exactly the bytes the programs must write.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/code_pages.h"

namespace qlm {

// Converts UTF-8 of one- and two-byte characters to CP866 into out; returns the length, or -1
// when the text holds a character that CP866 lacks, a longer one, or is not well-formed.
template <typename Char>
constexpr long utf8_to_cp866(const Char* utf8, std::size_t size, char* out) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < size;) {
        unsigned char b = static_cast<unsigned char>(utf8[i]);
        char32_t code = 0;
        if (b < 0x80) {
            code = b;
            i += 1;
        } else if ((b & 0xE0) == 0xC0 && i + 1 < size) {
            code = (char32_t(b & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F);
            i += 2;
        } else {
            return -1;
        }
        int byte = cp866_from_unicode(code);
        if (byte < 0) return -1;
        out[n++] = static_cast<char>(byte);
    }
    return static_cast<long>(n);
}

template <std::size_t N>
struct Cp866Text {
    char bytes[N]{};
    std::size_t size = 0;
    constexpr operator std::string_view() const { return {bytes, size}; }
    constexpr std::string_view view() const { return {bytes, size}; }
};

// A text of the program's own, converted when the program is compiled.
template <std::size_t N>
consteval Cp866Text<N> cp866(const char8_t (&utf8)[N]) {
    Cp866Text<N> text;
    long n = utf8_to_cp866(utf8, N - 1, text.bytes);
    if (n < 0) throw "text holds a character that code page 866 has no place for here";
    text.size = static_cast<std::size_t>(n);
    return text;
}

// The same conversion at run time, for tests and tools that build expected streams.
inline std::string to_cp866(std::string_view utf8) {
    std::string out(utf8.size(), '\0');
    long n = utf8_to_cp866(utf8.data(), utf8.size(), out.data());
    if (n < 0) return {};
    out.resize(static_cast<std::size_t>(n));
    return out;
}

namespace texts {

inline constexpr auto kMakerNotice = cp866(u8"Quillmark contributors, 2026");
inline constexpr auto kBuilderBanner =
    cp866(u8"  QLM Lexifier, Version 1.0, Quillmark contributors, 2026\n\n");
inline constexpr auto kMixerBanner =
    cp866(u8"  QLM Mixer, Version 1.0, Quillmark contributors, 2026\n\n");

inline constexpr auto kBuilderUsage = cp866(
    u8"    Эта программа служит для работы с файлами словарей\n"
    u8"    системы Quillmark (Quillmark contributors, 2026).\n"
    u8"\n"
    u8"    Вызов: VERBAN <имя-файла> [<имя-словаря>] [<команды>]\n"
    u8"      Имя-файла: любой текстовый файл (допустимы символы * и ?)\n"
    u8"      Имя-словаря: можно без расширения QLM (по умолчанию EMPTY)\n"
    u8"      Список команд:\n"
    u8"\t-E\t Исключить все вхождения (по умолчанию - включить)\n"
    u8"\t-O\t Переписать входной словарь\n"
    u8"\t-S\t Отключить статистический анализ\n"
    u8"\t-U\t Тексты в кодировке UTF-8\n"
    u8"\t-W\t Тексты в кодировке Windows-1251\n"
    u8"\t-K\t Тексты в кодировке KOI8-R\n"
    u8"\t-M\t Завести память слов рядом со словарём\n"
    u8"\n"
    u8"    Дальнейшая информация - в файле QLM.DOC\n");

// The word that opens the call line starts with a Latin c, as it always has.
inline constexpr auto kMixerUsage = cp866(
    u8"    Эта программа служит для работы с файлами словарей\n"
    u8"    системы Quillmark (Quillmark contributors, 2026).\n"
    u8"\n"
    u8"    Вызов:\n"
    u8"    MELDOR <cловарь-1> [* N1] {+|-} <словарь-2> [* N2] [= <выходной-словарь>]\n"
    u8"      Словарь-1, 2: можно без расширения QLM\n"
    u8"      N1, N2: процент включения словарей (1..99, по умолчанию - 100)\n"
    u8"      Выходной-словарь: по умолчанию - словарь-1\n"
    u8"\n"
    u8"    Дальнейшая информация - в файле QLM.DOC\n");

// Fatal messages.
inline constexpr auto kCommandLineError = cp866(u8"Ошибка в командной строке");
inline constexpr auto kDictionaryNotFound = cp866(u8"Не найден файл словаря");
inline constexpr auto kFileNotFound = cp866(u8"Файл не найден");
inline constexpr auto kOutOfMemory = cp866(u8"Недостаточно памяти");
inline constexpr auto kFileReadError = cp866(u8"Ошибка чтения файла");
inline constexpr auto kDictionaryFileError = cp866(u8"Ошибка в файле словаря");
inline constexpr auto kDictionaryWriteError = cp866(u8"Ошибка записи словаря");
// Why a save was refused: the file it would replace is no longer the one read.
inline constexpr auto kDictionaryChanged = cp866(u8"файл изменён другой программой");

// The word memory beside the input dictionary, not used and not touched by the run.
inline constexpr auto kStaleMemory = cp866(u8"Память слов не от этого словаря, оставлена как есть");
inline constexpr auto kUnreadableMemory = cp866(u8"Память слов не читается, оставлена как есть");

// Questions.
inline constexpr auto kYesNoTail = cp866(u8" (Y/N) ?");
inline constexpr auto kAbortQuestion = cp866(u8" - прервать");
inline constexpr auto kNotRussianQuestion = cp866(u8"! Возможно, нерусский текст - продолжить");
inline constexpr auto kOutputNameQuestion = cp866(u8"Имя выходного словаря: ");

// Progress and reports.
inline constexpr auto kBuilderLoadHead = cp866(u8"Загрузка словаря: 0% ");
inline constexpr auto kMixerLoadHeadStart = cp866(u8"Загрузка словаря ");
inline constexpr auto kMixerLoadHeadEnd = cp866(u8": 0% ");
inline constexpr auto kLoadDone = cp866(u8"\b\b\b100%");
inline constexpr auto kBuilderSaving = cp866(u8"Запись словаря...");
inline constexpr auto kMixerSaving = cp866(u8"Запись словаря: ");
inline constexpr auto kAnalysing = cp866(u8"Анализ словаря...");
inline constexpr auto kOldReportHead = cp866(u8"Старый словарь:   вхождений ");
inline constexpr auto kNewReportHead = cp866(u8"Новый словарь:    вхождений ");
inline constexpr auto kFilledTo = cp866(u8", заполнен на ");
inline constexpr auto kAdded = cp866(u8"Добавл");
inline constexpr auto kRemoved = cp866(u8"Исключ");
inline constexpr auto kDifferenceMiddle = cp866(u8"ено: ");
inline constexpr auto kDifferenceTail = cp866(u8" вхождений\n");
inline constexpr auto kFileHead = cp866(u8"  Файл: ");
inline constexpr auto kEmptyFile = cp866(u8"! Пустой файл");
inline constexpr auto kNotTextFile = cp866(u8"! Нетекстовый файл");
// On standard error, between the file's name and the line end.
inline constexpr auto kUtf8Hint = cp866(u8": похоже на UTF-8, попробуйте -U");
inline constexpr auto kScreening = cp866(u8"- анализ...");
inline constexpr auto kLineCounter = cp866(u8"\rСтрока ");
inline constexpr auto kLineTotal = cp866(u8"\rВсего строк:\t");
inline constexpr auto kMixing = cp866(u8"Работа...");

}  // namespace texts
}  // namespace qlm
