// Tests of the text screening: crafted files whose verdicts and counts were worked out by
// following the sampling walk by hand, the message on the screen, the rewind, and sizes that
// need 64 bits.
#include "builder/screening.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/terminal.h"
#include "console/texts.h"

namespace {

using qlm::ScreeningCounts;

// The console the screening writes to; it outlives every test that installs it.
qlm::MemoryTerminal g_terminal;

void install_console(bool screen) {
    g_terminal.screen = screen;
    qlm::console_setup(g_terminal, nullptr);
    g_terminal.output.clear();
}

// One CP866 byte written as the letter it is.
char letter(std::string_view utf8) {
    std::string byte = qlm::to_cp866(utf8);
    EXPECT_EQ(byte.size(), 1u) << utf8;
    return byte.empty() ? '?' : byte[0];
}

const char kZhe = letter("ж");

// A file image: n bytes of filler, then pieces laid over it at their offsets.
struct Image {
    std::string bytes;
    Image(std::size_t n, char filler) : bytes(n, filler) {}
    Image& at(std::size_t offset, std::string_view piece) {
        bytes.replace(offset, piece.size(), piece);
        return *this;
    }
    Image& at(std::size_t offset, char byte) {
        bytes.at(offset) = byte;
        return *this;
    }
    // byte at offset, offset + 2, ... (count places): the places a step-1 walk reads.
    Image& every_other(std::size_t offset, std::size_t count, char byte) {
        for (std::size_t i = 0; i < count; ++i) at(offset + 2 * i, byte);
        return *this;
    }
    // CR LF at offset, offset + 3, ...: each one read at a sampled place, read ahead over its
    // LF, and the next sample taken one byte further on.
    Image& line_ends(std::size_t offset, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) at(offset + 3 * i, "\r\n");
        return *this;
    }
};

// An unnamed scratch file holding the bytes, at offset 0.
std::FILE* scratch_file(const std::string& bytes) {
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return nullptr;
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fflush(file);
    fseeko(file, 0, SEEK_SET);
    return file;
}

// The counts compared, shown in words when they differ.
struct Tally {
    std::uint64_t samples, blanks, line_ends, controls, latin_small, cyrillic;
};

std::string describe(const Tally& t) {
    return "samples " + std::to_string(t.samples) + ", blanks " + std::to_string(t.blanks) +
           ", line ends " + std::to_string(t.line_ends) + ", controls " +
           std::to_string(t.controls) + ", latin small " + std::to_string(t.latin_small) +
           ", cyrillic " + std::to_string(t.cyrillic);
}

std::string describe(const ScreeningCounts& c) {
    return describe(Tally{c.samples, c.blanks, c.line_ends, c.control_characters,
                          c.latin_small_letters, c.cyrillic_letters});
}

// The walk as screen_text_file runs it: past the one or two bytes of the signature test.
ScreeningCounts walk_past_signature(std::FILE* file, std::uint64_t size) {
    fseeko(file, 0, SEEK_SET);
    int first = std::getc(file);
    fseeko(file, first == 'M' ? 2 : 1, SEEK_SET);
    return qlm::screening_walk(file, size);
}

// After eight CR LF at 1, 4, ..., 22 the walk reads 25, 27, ...: run_reads bytes of run_byte,
// then a blank, then ж at the odd offsets up to 99 (37 - run_reads of them). 100 bytes:
// 99 turns, 100 samples; the turns from offset 101 on meet the end of the file.
std::string eight_line_ends_then_run(char run_byte, std::size_t run_reads) {
    Image image(100, 'Q');
    image.line_ends(1, 8).every_other(25, run_reads, run_byte).at(25 + 2 * run_reads, ' ');
    std::size_t rest = 25 + 2 * run_reads + 2;
    image.every_other(rest, (99 - rest) / 2 + 1, kZhe);
    return image.bytes;
}

struct Row {
    const char* what;
    std::string bytes;
    bool text;
    bool russian;                // when text
    std::optional<Tally> counts;
};

// Unless a row says otherwise: a file of n bytes whose first byte is not "M" gets n - 1 turns
// (n samples) and, with no CR among the bytes read, reads offsets 1, 3, 5, ...; for 30 bytes
// that is 15 reads (1..29) and 14 turns meeting the end of the file. 'Q' is filler that
// counts nothing (a Latin capital) wherever it happens to be read.
std::vector<Row> rows() {
    const char ctl = '\x01';
    return {
        // Signature test.
        {"MZ is a program whatever follows",  // no walk at all, though 28 blanks follow
         std::string("MZ") + std::string(28, ' '), false, false, std::nullopt},
        {"ZM is screened",  // reads 1 ('M', nothing) and 3..29: 14 blanks, 14*17 > 30; no letters
         std::string("ZM") + std::string(28, ' '), true, false, Tally{30, 14, 0, 0, 0, 0}},
        {"Mz is screened from offset 2",  // reads 2, 4, ..., 28: 14 blanks; turns 15..29 at 30+
                                          // meet the end. From offset 1 it would read z and ж.
         Image(30, kZhe).at(0, "Mz").every_other(2, 14, ' ').bytes, true, false,
         Tally{30, 14, 0, 0, 0, 0}},

        // Blanks against the sample count.
        {"two sampled blanks in 30 bytes",  // 5 and 11 blank, 13 ж: 34 > 30, no controls
         Image(30, kZhe).at(5, ' ').at(11, ' ').bytes, true, true, Tally{30, 2, 0, 0, 0, 13}},
        {"one sampled blank in 30 bytes",  // 17 > 30 fails, no line ends
         Image(30, kZhe).at(5, ' ').bytes, false, false, Tally{30, 1, 0, 0, 0, 14}},
        {"blanks only at offsets never sampled",  // even offsets blank, odd ones ж: 15 ж read
         Image(30, kZhe).every_other(0, 15, ' ').bytes, false, false, Tally{30, 0, 0, 0, 0, 15}},

        // Control characters.
        {"three control characters count as none",  // 1, 3 blank; 5, 7, 9 are 01h: 3 -> 0
         Image(30, 'Q').at(1, ' ').at(3, ' ').every_other(5, 3, ctl).bytes, true, false,
         Tally{30, 2, 0, 3, 0, 0}},
        {"four control characters and no line end",  // 4*50 >= 30 and 0 line ends
         Image(30, 'Q').at(1, ' ').at(3, ' ').every_other(5, 4, ctl).bytes, false, false,
         Tally{30, 2, 0, 4, 0, 0}},
        {"four control characters and two line ends",  // reads 1, 3 blank; CR LF at 5-6 and
                                                       // 8-9; 01h at 11..17; ж at 19..29
         Image(30, 'Q').at(1, ' ').at(3, ' ').line_ends(5, 2).every_other(11, 4, ctl)
             .every_other(19, 6, kZhe).bytes,
         true, true, Tally{30, 2, 2, 4, 0, 6}},
        {"1Ah is no control character",  // as the row before last, with 1Ah for 01h: 0 controls
         Image(30, 'Q').at(1, ' ').at(3, ' ').every_other(5, 4, '\x1A').bytes, true, false,
         Tally{30, 2, 0, 0, 0, 0}},
        {"five controls in 256 samples",  // 256 bytes of blanks: 255 turns, reads 1..255 (128),
                                          // 01h at 1..9: 5*50 = 250 < 256
         Image(256, ' ').every_other(1, 5, ctl).bytes, true, false, Tally{256, 123, 0, 5, 0, 0}},
        {"six controls in 256 samples",  // 6*50 = 300 >= 256, no line ends
         Image(256, ' ').every_other(1, 6, ctl).bytes, false, false, Tally{256, 122, 0, 6, 0, 0}},
        {"zero bytes",  // 15 reads of 00h: all control characters, no blank
         std::string(30, '\0'), false, false, Tally{30, 0, 0, 15, 0, 0}},

        // Line feeds without carriage returns.
        {"line feeds and two blanks",  // LF counts nothing, not even as a control: 34 > 30
         Image(30, '\n').at(5, ' ').at(9, ' ').bytes, true, false, Tally{30, 2, 0, 0, 0, 0}},
        {"line feeds alone",  // no blank, no line end
         std::string(30, '\n'), false, false, Tally{30, 0, 0, 0, 0, 0}},

        // Line ends on their own.
        {"seven line ends make text alone",  // CR LF read at 1, 4, ..., 19; then 01h at 22, 24,
                                             // 26, 28; 30 on is the end. No blank at all.
         Image(30, 'Q').line_ends(1, 7).every_other(22, 4, ctl).bytes, true, false,
         Tally{30, 0, 7, 4, 0, 0}},
        {"six line ends do not",  // CR LF at 1..16; 01h at 19..25; 27, 29 filler
         Image(30, 'Q').line_ends(1, 6).every_other(19, 4, ctl).bytes, false, false,
         Tally{30, 0, 6, 4, 0, 0}},

        // Letters.
        {"Latin capitals are not counted",  // 1, 3 blank; 5..27 W; 29 ж: 0*2 < 1
         Image(30, 'W').at(1, ' ').at(3, ' ').at(29, kZhe).bytes, true, true,
         Tally{30, 2, 0, 0, 0, 1}},
        {"4 small Latin against 9 Cyrillic",  // q at 5..11, ж at 13..29: 8 < 9
         Image(30, kZhe).at(1, ' ').at(3, ' ').every_other(5, 4, 'q').bytes, true, true,
         Tally{30, 2, 0, 0, 4, 9}},
        {"4 small Latin against 8 Cyrillic",  // the same with Q at 29: 8 < 8 fails
         Image(30, kZhe).at(1, ' ').at(3, ' ').every_other(5, 4, 'q').at(29, 'Q').bytes, true,
         false, Tally{30, 2, 0, 0, 4, 8}},
        {"edges of the letter ranges",  // А п р я counted; B0h, DFh (pseudographics), Ё ё not;
                                        // a z counted, ` { not: 2*2 < 4 fails
         Image(30, 'Q').at(1, ' ').at(3, ' ').at(5, letter("А")).at(7, letter("п"))
             .at(9, letter("р")).at(11, letter("я")).at(13, '\xB0').at(15, '\xDF')
             .at(17, letter("Ё")).at(19, letter("ё")).at(21, 'a').at(23, 'z').at(25, '`')
             .at(27, '{').bytes,
         true, false, Tally{30, 2, 0, 0, 2, 4}},

        // The run-length rule.
        {"a run of 28 leaves the line ends",  // 8 line ends, 28 ж (25..79), blank at 81, 9 ж
         eight_line_ends_then_run(kZhe, 28), true, true, Tally{100, 1, 8, 0, 0, 37}},
        {"a run of 30 takes two off",  // runs 29 and 30 (reads 81, 83) each take one: 6 left
         eight_line_ends_then_run(kZhe, 30), false, false, Tally{100, 1, 6, 0, 0, 37}},
        {"line feeds lengthen the run",  // as before with LF for ж: 6 left; ж only at 87..99
         eight_line_ends_then_run('\n', 30), false, false, Tally{100, 1, 6, 0, 0, 7}},
        {"a long run goes on through the end",  // 84 bytes: 8 line ends, ж at 25..83 (30 reads),
                                                // turns 39..83 meet the end with the run at 30:
                                                // turns 37..44 take all 8 off
         Image(84, kZhe).line_ends(1, 8).bytes, false, false, Tally{84, 0, 0, 0, 0, 30}},

        // Carriage returns.
        {"CR takes the byte after it unsorted",  // CR at 1 and a blank at 2: the blank is passed
                                                 // over, the walk reads 4, 6, ..., 28 (b4 blank,
                                                 // ж at 6..28) and never the blanks at 3..29
         Image(30, ' ').at(0, 'Q').at(1, '\r').every_other(6, 12, kZhe).bytes, false, false,
         Tally{30, 1, 0, 0, 0, 12}},

        // Past the byte-by-byte start.
        {"1,024 bytes: runs stop growing at 256",  // 301 turns. CR LF read at 1..22; blanks at
            // 79, 135, ..., 471, 517 (every 28th read from 25) keep runs at 27 or less. From
            // p = 256 (read 519) every read is ж: 32 reads 9 apart (519..798), 8 reads 28 apart
            // (807..1003); then 1031, 1058 and the four step-64 turns meet the end. A run growing
            // there would have taken all 8 line ends off. ж: 247 - 9 + 32 + 8 = 278.
         Image(1024, kZhe).line_ends(1, 8).at(79, ' ').at(135, ' ').at(191, ' ')
             .at(247, ' ').at(303, ' ').at(359, ' ').at(415, ' ').at(471, ' ').at(517, ' ')
             .bytes,
         true, true, Tally{302, 9, 8, 0, 0, 278}},
    };
}

class ScreeningTest : public ::testing::Test {
protected:
    void SetUp() override { install_console(false); }
};

TEST_F(ScreeningTest, CraftedFiles) {
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.what);
        for (bool before : {false, true}) {
            std::FILE* file = scratch_file(row.bytes);
            ASSERT_NE(file, nullptr);
            bool looks_russian = before;
            bool text = qlm::screen_text_file(file, row.bytes.size(), looks_russian);
            EXPECT_EQ(text, row.text);
            if (text) {
                EXPECT_EQ(looks_russian, row.russian);
                EXPECT_EQ(ftello(file), 0);
                EXPECT_FALSE(std::feof(file));
                EXPECT_FALSE(std::ferror(file));
            } else {
                EXPECT_EQ(looks_russian, before) << "a file that is not text leaves the flag";
            }
            if (row.counts) {
                EXPECT_EQ(describe(walk_past_signature(file, row.bytes.size())),
                          describe(*row.counts));
            }
            std::fclose(file);
        }
    }
}

TEST_F(ScreeningTest, MessageShownAndSteppedBackOver) {
    const std::string erased =
        qlm::to_cp866("- анализ...") + std::string(11, '\b') + "<clear>";
    struct Case {
        const char* what;
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"text", std::string("ZM") + std::string(28, ' '), erased},
        {"not text", std::string(30, '\0'), erased},
        {"program", std::string("MZ") + std::string(28, ' '), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        install_console(true);
        std::FILE* file = scratch_file(c.bytes);
        ASSERT_NE(file, nullptr);
        bool looks_russian = false;
        qlm::screen_text_file(file, c.bytes.size(), looks_russian);
        EXPECT_EQ(g_terminal.output, c.shown);
        std::fclose(file);
    }
}

TEST_F(ScreeningTest, ProgramSignatureReadsTwoBytesOnly) {
    std::FILE* file = scratch_file(std::string("MZ") + std::string(100, ' '));
    ASSERT_NE(file, nullptr);
    bool looks_russian = true;
    EXPECT_FALSE(qlm::screen_text_file(file, 102, looks_russian));
    EXPECT_EQ(ftello(file), 2);
    EXPECT_TRUE(looks_russian);
    std::fclose(file);
}

// A size at the top of the 64-bit range: the steps outgrow 64 bits after p =
// 67,359,537,356,596 (turn 313, the one after 10,415,924), are held at the largest value, and
// the walk ends with 314 samples instead of wrapping round. The real file is 256 blanks, read
// at 1..255 (128 blanks); everything after is past its end.
TEST_F(ScreeningTest, StepsSaturateAtTheTopOfTheRange) {
    const std::uint64_t size = std::numeric_limits<std::uint64_t>::max();
    std::FILE* file = scratch_file(std::string(256, ' '));
    ASSERT_NE(file, nullptr);
    bool looks_russian = true;
    EXPECT_TRUE(qlm::screen_text_file(file, size, looks_russian));
    EXPECT_FALSE(looks_russian);
    EXPECT_EQ(ftello(file), 0);
    EXPECT_EQ(describe(walk_past_signature(file, size)), describe(Tally{314, 128, 0, 0, 0, 0}));
    std::fclose(file);
}

// A sparse file of 4 GiB + 100 bytes: 64 KiB of "ж " and a hole of zero bytes. Its walk is
// that of any file from a gigabyte up to 67 TB: 312 turns, 313 samples (a size cut to 32 bits,
// 100, would give 100). Every sampled position up to p = 55,692 lies in the text (the reads
// run at most a few hundred bytes ahead of p); only the last, p = 10,415,924, reads a zero
// byte in the hole: one control character, forgiven.
TEST_F(ScreeningTest, SparseFileOverFourGigabytes) {
    std::string path = (std::filesystem::temp_directory_path() / "qlm-screening-XXXXXX").string();
    int fd = mkstemp(path.data());
    ASSERT_GE(fd, 0);
    unlink(path.c_str());

    std::string head;
    while (head.size() < 65536) head += qlm::to_cp866("ж ");
    ASSERT_EQ(write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    const off_t size = (off_t{1} << 32) + 100;
    ASSERT_EQ(ftruncate(fd, size), 0);

    std::FILE* file = fdopen(fd, "rb");
    ASSERT_NE(file, nullptr);
    struct stat status {};
    ASSERT_EQ(fstat(fd, &status), 0);
    ASSERT_EQ(status.st_size, size);
    fseeko(file, 0, SEEK_SET);

    const auto text_file_size = static_cast<std::uint64_t>(status.st_size);
    bool looks_russian = false;
    EXPECT_TRUE(qlm::screen_text_file(file, text_file_size, looks_russian));
    EXPECT_TRUE(looks_russian);
    EXPECT_EQ(ftello(file), 0);

    ScreeningCounts counts = walk_past_signature(file, text_file_size);
    EXPECT_EQ(counts.samples, 313u);
    EXPECT_EQ(counts.control_characters, 1u);
    EXPECT_EQ(counts.line_ends, 0u);
    EXPECT_EQ(counts.latin_small_letters, 0u);
    EXPECT_GE(counts.blanks, 255u);  // the odd offsets 1..509 read below p = 256
    std::fclose(file);
}

}  // namespace
