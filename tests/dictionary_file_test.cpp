// The dictionary file: the token codec both ways, the reader's limits, the load's progress
// stream and Escape, and the name extension rule.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "console/console.h"
#include "console/dictionary_store.h"
#include "core/dictionary_file.h"
#include "console/files.h"
#include "tests/program_runner.h"
#include "console/terminal.h"
#include "console/texts.h"

namespace qlm {
namespace {

using testing::cp;

std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// An image that is zero but for the given bytes.
std::unique_ptr<Dictionary> image_with(std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes) {
    auto dictionary = allocate_dictionary();
    for (auto [offset, value] : bytes) dictionary->image[offset] = value;
    return dictionary;
}

TEST(PackImage, TokenTable) {
    const std::size_t end = kDictionarySize;
    struct Case {
        const char* what;
        std::unique_ptr<Dictionary> image;
        std::string packed;
    };
    Case cases[] = {
        {"empty", image_with({}), repeat("\xFF\xFE", 560) + "\xFF\x82"},
        {"run of 2 between bytes", image_with({{0, 1}, {3, 1}}), ""},
        {"run of 256", image_with({{0, 1}, {257, 1}}), ""},
        {"run of 257", image_with({{0, 1}, {258, 1}}), ""},
        {"run of 258", image_with({{0, 1}, {259, 1}}), ""},
        {"lone zero", image_with({{0, 7}, {2, 9}}), ""},
        {"FF", image_with({{0, 0xFF}}), ""},
        {"ends in one zero", image_with({{end - 2, 5}}), ""},
        {"ends in a run", image_with({{end - 4, 5}}), ""},
    };
    // Everything after the bytes of interest: the zero rest of the image as run tokens.
    auto rest = [&](std::size_t from) {
        std::size_t zeros = end - from;
        std::string tokens = repeat("\xFF\xFE", static_cast<int>(zeros / 256));
        if (zeros % 256 >= 2) tokens += std::string("\xFF") + static_cast<char>(zeros % 256 - 2);
        if (zeros % 256 == 1) tokens += std::string(1, '\0');
        return tokens;
    };
    cases[1].packed = std::string("\x01\xFF\x00\x01", 4) + rest(4);
    cases[2].packed = std::string("\x01\xFF\xFE\x01") + rest(258);
    cases[3].packed = std::string("\x01\xFF\xFE\x00\x01", 5) + rest(259);
    cases[4].packed = std::string("\x01\xFF\xFE\xFF\x00\x01", 6) + rest(260);
    cases[5].packed = std::string("\x07\x00\x09", 3) + rest(3);
    cases[6].packed = std::string("\xFF\xFF") + rest(1);
    cases[7].packed = rest(0).substr(0, 1120) + std::string("\xFF\x80\x05\x00", 4);
    cases[8].packed = rest(0).substr(0, 1120) + std::string("\xFF\x7E\x05\xFF\x01", 5);
    for (const Case& c : cases) {
        EXPECT_EQ(pack_image(*c.image), c.packed) << c.what;
        auto back = allocate_dictionary();
        std::memset(back->image, 0xAA, kDictionarySize);
        PackedSource source(c.packed);
        EXPECT_EQ(unpack_image(source, *back), UnpackResult::Complete) << c.what;
        EXPECT_EQ(std::memcmp(back->image, c.image->image, kDictionarySize), 0) << c.what;
    }
    EXPECT_EQ(pack_image(*image_with({})).size() + kSignatureSize, 1'151u);
}

TEST(PackImage, AnyImageReadsBackTheSame) {
    std::mt19937 random(20261222);
    for (int round = 0; round < 200; ++round) {
        auto dictionary = allocate_dictionary();
        // Sparse images with long zero runs, dense stretches and plenty of FF and lone zeros.
        int stretches = static_cast<int>(random() % 400);
        for (int s = 0; s < stretches; ++s) {
            std::size_t at = random() % kDictionarySize;
            std::size_t length = 1 + random() % 600;
            for (std::size_t i = at; i < std::min(kDictionarySize, at + length); ++i) {
                unsigned kind = random() % 4;
                dictionary->image[i] = kind == 0 ? 0 : kind == 1 ? 0xFF : static_cast<std::uint8_t>(random());
            }
        }
        std::string packed = pack_image(*dictionary);
        auto back = allocate_dictionary();
        PackedSource source(packed);
        ASSERT_EQ(unpack_image(source, *back), UnpackResult::Complete) << round;
        ASSERT_EQ(std::memcmp(back->image, dictionary->image, kDictionarySize), 0) << round;
        ASSERT_EQ(source.next(), -1) << "the writer leaves nothing behind the last token";
    }
}

TEST(UnpackImage, AcceptsEveryTokenAndStopsWhenFull) {
    // A lone zero beside other zeros, FF 00 as two zeros, FF FF as one FF.
    std::string packed = std::string("\x00\x00\xFF\x00\xFF\xFF", 6);
    auto dictionary = allocate_dictionary();
    {
        PackedSource source(packed);
        EXPECT_EQ(unpack_image(source, *dictionary), UnpackResult::EndedEarly);
        EXPECT_EQ(dictionary->image[4], 0xFF);
        EXPECT_EQ(dictionary->image[3], 0x00);
    }
    // A final run that would reach past the image is cut; what follows is never read.
    std::string full = repeat("\xFF\xFE", 560) + "\xFF\xFE" + "trailing";
    PackedSource source(full);
    EXPECT_EQ(unpack_image(source, *dictionary), UnpackResult::Complete);
    EXPECT_EQ(source.next(), 't');
    // Early ends, inside a run token too.
    for (std::string truncated : {std::string(), repeat("\xFF\xFE", 560), repeat("\xFF\xFE", 560) + "\xFF"}) {
        PackedSource early(truncated);
        EXPECT_EQ(unpack_image(early, *dictionary), UnpackResult::EndedEarly) << truncated.size();
    }
}

struct LoadFixture : ::testing::Test {
    MemoryTerminal terminal;
    testing::ScratchDir scratch;
    IoBuffer io_buffer = allocate_io_buffer();
    std::unique_ptr<Dictionary> dictionary = allocate_dictionary();

    void SetUp() override { console_setup(terminal, nullptr); terminal.output.clear(); }

    std::string write_dictionary(const std::string& name, const std::string& body,
                                 std::string_view signature = kSignature) {
        testing::write_file(scratch / name, std::string(signature) + body);
        return (scratch / name).string();
    }
    void load(const std::string& path) {
        load_dictionary_file(
            path, "NAME.QLM", [] { write_text(texts::kBuilderLoadHead); }, io_buffer,
            [this]() -> Dictionary& { return *dictionary; });
    }
};

TEST_F(LoadFixture, EmptyImageShowsEveryStepAndNeverPolls) {
    load(write_dictionary("E.QLM", pack_image(*image_with({}))));
    EXPECT_EQ(terminal.output, cp("Загрузка словаря: 0% \b\b\b10%\b\b\b20%\b\b\b30%\b\b\b40%\b\b\b50%"
                                  "\b\b\b60%\b\b\b70%\b\b\b80%\b\b\b90%\b\b\b100%\r"));
    EXPECT_EQ(terminal.polls, 0);
}

TEST_F(LoadFixture, LiteralsArePolledAndTheImageArrives) {
    auto source = image_with({{10, 1}, {100'000, 0xFF}, {kDictionarySize - 1, 0x80}});
    load(write_dictionary("D.QLM", pack_image(*source)));
    EXPECT_EQ(std::memcmp(dictionary->image, source->image, kDictionarySize), 0);
    EXPECT_EQ(terminal.polls, 2);  // after the two literal bytes; FF FF is escaped
}

TEST_F(LoadFixture, ReadsThroughTheBufferAcrossItsEdge) {
    auto source = allocate_dictionary();
    for (std::size_t i = 0; i < kDictionarySize; ++i) source->image[i] = static_cast<std::uint8_t>(i % 255 + 1);
    load(write_dictionary("FULL.QLM", pack_image(*source)));
    EXPECT_EQ(std::memcmp(dictionary->image, source->image, kDictionarySize), 0);
}

TEST_F(LoadFixture, EscapeAfterALiteralEndsTheProgramCleanly) {
    std::string path = write_dictionary("D.QLM", pack_image(*image_with({{0, 1}})));
    terminal.typed_keys = {kEscapeKey};
    EXPECT_EXIT(load(path), ::testing::ExitedWithCode(0), "");
}

TEST_F(LoadFixture, RefusesBadFiles) {
    std::string body = pack_image(*image_with({}));
    const std::pair<std::string, std::string> bad[] = {
        {"short signature", write_dictionary("A.QLM", "", kSignature.substr(0, 28))},
        {"wrong signature", write_dictionary("B.QLM", body, "KVS 3.1 DataFile (C) 1992 PTX")},
        {"ends early", write_dictionary("C.QLM", body.substr(0, body.size() - 1))},
        {"no image at all", write_dictionary("D.QLM", "")},
        {"missing", (scratch / "NONE.QLM").string()},
        {"a folder", scratch.path().string()},
    };
    for (const auto& [what, path] : bad)
        EXPECT_EXIT(load(path), ::testing::ExitedWithCode(1), "") << what;
}

// The reader underneath the load reports instead of ending the program, and allocates only
// once the signature has passed.
TEST_F(LoadFixture, ReaderReportsWhatItFound) {
    auto source = image_with({{7, 0x21}});
    std::string body = pack_image(*source);
    const std::pair<std::string, ReadResult> cases[] = {
        {write_dictionary("A.QLM", body), ReadResult::Complete},
        {write_dictionary("B.QLM", body + "more"), ReadResult::Complete},
        {write_dictionary("C.QLM", body.substr(0, body.size() - 1)), ReadResult::EndedEarly},
        {write_dictionary("D.QLM", "", kSignature.substr(0, 28)), ReadResult::NoSignature},
        {write_dictionary("E.QLM", body, "KVS 3.1 DataFile (C) 1992 PTX"), ReadResult::NoSignature},
    };
    for (const auto& [path, expected] : cases) {
        std::FILE* file = open_exact_file(path);
        ASSERT_NE(file, nullptr) << path;
        std::memset(dictionary->image, 0xAA, kDictionarySize);
        int allocated = 0, started = 0;
        ReadResult result = read_dictionary_file(
            file, io_buffer, [&]() -> Dictionary& { ++allocated; return *dictionary; }, nullptr,
            [&] { started += allocated; });
        std::fclose(file);
        EXPECT_EQ(result, expected) << path;
        EXPECT_EQ(allocated, expected == ReadResult::NoSignature ? 0 : 1) << path;
        EXPECT_EQ(started, allocated) << "started runs after the allocation: " << path;
        if (expected == ReadResult::Complete) {
            EXPECT_EQ(std::memcmp(dictionary->image, source->image, kDictionarySize), 0) << path;
        }
    }
    EXPECT_EQ(terminal.output, "") << "the reader writes nothing";
}

TEST(AddDefaultExtension, LastComponentOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"BOOK.TXT", "BOOK.QLM"}, {"BOOK", "BOOK.QLM"}, {"BOOK.", "BOOK.QLM"},
        {"..\\BOOK", "..\\BOOK.QLM"}, {"../BOOK", "../BOOK.QLM"}, {"./BOOK", "./BOOK.QLM"},
        {"DIR.X/BOOK", "DIR.X/BOOK.QLM"}, {"A.B.C", "A.B.QLM"}, {"", ".QLM"},
        {"BOOK..", "BOOK...QLM"},
    };
    for (const auto& [name, expected] : cases) {
        std::string text = name;
        add_default_extension(text, "QLM");
        EXPECT_EQ(text, expected) << name;
    }
}

}  // namespace
}  // namespace qlm
