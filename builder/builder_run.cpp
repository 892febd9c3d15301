// The builder's run in its order. Errors end it through the fatal routines, with nothing
// saved; Escape during the counting or the scan can end it early through the abort action.
#include "builder/builder_run.h"

#include <algorithm>
#include <cstring>

#include "builder/command_line.h"
#include "builder/found_files.h"
#include "console/console.h"
#include "console/dictionary_store.h"
#include "console/word_memory_store.h"
#include "reading/word_forms.h"
#include "console/report_lines.h"
#include "core/dictionary_file.h"
#include "console/files.h"
#include "console/info_request.h"
#include "core/letters.h"
#include "builder/line_loop.h"
#include "reading/plain_scan.h"
#include "builder/screening.h"
#include "core/statistics.h"
#include "console/texts.h"
#include "builder/text_walk.h"

namespace qlm {

namespace {

// The pattern's directory part stays in front of every found name.
void form_text_path(BuilderRun& run) {
    run.text_path.resize(directory_part(run.text_path).size());
    run.text_path += run.found_name();
    upper_case_latin(run.text_path);
}

void allocate_buffers(BuilderRun& run) {
    run.line_buffers.reset(new (std::nothrow) char[2 * kLineBufferSize]);
    if (!run.line_buffers) out_of_memory();
    run.current_line = run.line_buffers.get();
    run.previous_line = run.line_buffers.get() + kLineBufferSize;
    run.io_buffer = allocate_io_buffer();
    if (!run.io_buffer.data) out_of_memory();
}

void load_builder_dictionary(BuilderRun& run, const std::string& path) {
    load_dictionary_file(
        path, path, [] { write_text(texts::kBuilderLoadHead); }, run.io_buffer,
        [&run]() -> Dictionary& {
            run.dictionary_block = allocate_dictionary();
            if (!run.dictionary_block) out_of_memory();
            run.dictionary = run.dictionary_block.get();
            return *run.dictionary;
        },
        &run.dictionary_read);
    run.dictionary_as_read = allocate_dictionary();
    if (!run.dictionary_as_read) out_of_memory();
    *run.dictionary_as_read = *run.dictionary;
}

// What the run did, made again on the dictionary as another program left the file: additions
// can be, a removal (-E) cannot.
bool remake_run(const BuilderRun& run, Dictionary& current) {
    if (run.exclude_mode) return false;
    // The memory is remade on the one that belongs to the dictionary as found.
    if (run.memory) {
        run.memory->found_at_save = allocate_dictionary();
        if (!run.memory->found_at_save) return false;
        *run.memory->found_at_save = current;
    }
    add_entries_gained(current, *run.dictionary, *run.dictionary_as_read);
    return true;
}

void close_text_file(BuilderRun& run) {
    std::fclose(run.text_file);
    run.text_file = nullptr;
}

// Whether the file is read: screens it and asks when it does not look Russian.
bool accept_text_file(BuilderRun& run) {
    if (run.text_file_size < kShortestText) {
        write_text(texts::kEmptyFile);
        write_text("\n");
        return false;
    }
    if (!screen_text_file(run.text_file, run.text_file_size, run.looks_russian)) {
        write_text(texts::kNotTextFile);
        write_text("\n");
        return false;
    }
    if (run.looks_russian) {
        write_text("\n");
        return true;
    }
    bool yes = ask_yes_no(texts::kNotRussianQuestion);
    step_back(48);
    console().write_control(Control::ClearToEndOfLine);
    write_text("\n");
    return yes;
}

// The first size bytes of the file in hand (fewer where it is shorter or a read fails).
std::string text_file_prefix(std::FILE* file, std::uint64_t size) {
    std::string text;
    if (fseeko(file, 0, SEEK_SET) != 0) return text;
    char block[32 * 1024];
    while (text.size() < size) {
        const std::size_t got = std::fread(block, 1, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof block, size - text.size())), file);
        if (got == 0) break;
        text.append(block, got);
    }
    return text;
}

// The plain walk counts a text's forms once it has been scanned, over the file read again.
void count_plain_text_forms(BuilderRun& run, std::uint64_t size) {
    RunMemory& memory = *run.memory;
    memory.plain_file_open = false;
    const std::string text = text_file_prefix(run.text_file, size);
    count_forms(text.data(), text.size(), false, memory.counts);
}

// The plain walk: one file after the other, line by line.
void treat_found_file_plainly(BuilderRun& run) {
    run.text_file = open_for_reading(run.text_path);
    if (run.text_file == nullptr) fail_with_name(texts::kFileReadError, run.text_path);
    write_text(texts::kFileHead);
    write_name(run.text_path);
    write_text(" ");
    run.text_file_size = file_size(run.text_file);
    if (accept_text_file(run) && read_text_line(run.text_file, run.current_line)) {
        run.previous_line[0] = '\0';
        run.line_number = 1;
        if (run.memory) {
            run.memory->plain_file_open = true;
            run.memory->plain_line_offset = 0;
        }
        scan_file_lines(run);
        if (run.memory) count_plain_text_forms(run, ~std::uint64_t{0});
    }
    close_text_file(run);
}

// Echoes the name as it will be used behind the question, over whatever was typed.
void echo_output_name(const std::string& name) {
    Terminal& terminal = console();
    terminal.write_control(Control::EchoColumn);
    write_name(name);
    terminal.write_control(Control::ClearToEndOfLine);
    write_text("\n");
}

// Asks for the output name; false when the answer came from the end of input.
bool ask_output_name(BuilderRun& run) {
    for (;;) {
        clear_line();
        restore_cursor();
        write_text(texts::kOutputNameQuestion);
        console().flush();
        std::string answer;
        bool typed = console().read_line(answer);
        if (answer.empty()) answer = run.found_name();
        upper_case_latin(answer);
        add_default_extension(answer, "QLM");
        echo_output_name(answer);
        // A typed name longer than a dictionary name may be is asked again; at the end of
        // input the default name is all there is, and it is tried whatever its length.
        if (answer.size() > kNameLimit && typed) continue;
        run.dictionary_name = answer;
        return typed;
    }
}

// A confirmed abort: the memory is brought to what the dictionary holds, the lines before the
// one reached.
void count_forms_recorded_at_abort(BuilderRun& run) {
    RunMemory& memory = *run.memory;
    memory.settle();
    if (memory.at_abort) {
        memory.counts.merge(*memory.at_abort);
        memory.at_abort.reset();
    }
    if (memory.plain_file_open) count_plain_text_forms(run, memory.plain_line_offset);
}

}  // namespace

void save_dictionary(BuilderRun& run) {
    if (!run.dictionary_changed) return;
    bool more_input = true;
    for (;;) {
        if (run.overwrite_input) {
            run.overwrite_input = false;
        } else {
            more_input = ask_output_name(run);
        }
        const auto remake = [&run](Dictionary& current) { return remake_run(run, current); };
        const std::span reads(&run.dictionary_read, 1);
        const SaveOutcome outcome =
            run.memory ? save_dictionary_and_memory(run.dictionary_name, *run.dictionary, texts::kBuilderSaving, "",
                                                    reads, remake,
                                                    [&run](const Dictionary& dictionary, bool remade) {
                                                        return run_memory_file(*run.memory, run.dictionary_name,
                                                                               dictionary, remade, run.exclude_mode);
                                                    })
                       : save_dictionary_file(run.dictionary_name, *run.dictionary, texts::kBuilderSaving, "", reads,
                                              remake);
        if (outcome.result == SaveResult::Saved) return;
        report_save_failure(run.dictionary_name, outcome);
        if (!more_input) end_program(1);
    }
}

int run_builder(int argc, char** argv, Terminal& terminal, const WalkChoice& choice) {
    BuilderRun run;
    OrderedTerminal ordered(terminal);
    std::unique_ptr<TextWalk> walk;
    console_setup(ordered, [&run, &walk] {
        if (walk) walk->stop();
        if (run.memory) count_forms_recorded_at_abort(run);
        hide_cursor();
        save_dictionary(run);
        restore_cursor();
    });
    // The console outlives this run; it must not keep the ordered terminal.
    struct GiveBackConsole {
        Terminal& terminal;
        ~GiveBackConsole() { use_terminal(terminal); }
    } give_back{terminal};
    const InfoRequest request = argc == 2 ? info_request(argv[1]) : InfoRequest::None;
    if (request == InfoRequest::Version) {
        write_text(banner_line(texts::kBuilderBanner));
        restore_cursor();
        return 0;
    }
    write_text(texts::kBuilderBanner);
    if (argc < 2 || request == InfoRequest::Help) {
        write_text(texts::kBuilderUsage);
        restore_cursor();
        return 0;
    }
    if (!read_builder_arguments(argc, argv, run)) fail_with_message(texts::kCommandLineError);
    add_default_extension(run.dictionary_name, "QLM");
    if (run.dictionary_name.size() > kNameLimit) fail_with_message(texts::kCommandLineError);

    std::optional<std::string> dictionary_path = find_dictionary(run.dictionary_name);
    if (!dictionary_path) fail_with_name(texts::kDictionaryNotFound, run.dictionary_name);
    if (!run.search.find_first(run.file_pattern)) fail_with_name(texts::kFileNotFound, run.file_pattern);
    run.text_path = run.file_pattern;
    allocate_buffers(run);
    load_builder_dictionary(run, *dictionary_path);
    run.memory = start_run_memory(*dictionary_path, *run.dictionary, run.start_memory);

    std::uint32_t old_count = 0;
    if (run.statistics_on && run.dictionary_given) old_count = count_entries(*run.dictionary);

    upper_case_latin(run.file_pattern);
    bool pattern_ends_in_bak = ends_in_bak(run.file_pattern);
    // The plain walk reads CP866 only; a text in another encoding always takes the other.
    if (!choice.plain || run.text_encoding != TextEncoding::Cp866) walk = std::make_unique<TextWalk>(run, ordered, choice.threads.value_or(worker_thread_count()),
                                          choice.job_capacity, choice.scanner);
    if (walk) walk->skip_backups(!pattern_ends_in_bak);
    do {
        if (ends_in_bak(run.found_name()) && !pattern_ends_in_bak) continue;
        form_text_path(run);
        if (walk)
            walk->treat_found_file();
        else
            treat_found_file_plainly(run);
    } while (run.search.find_next());
    if (walk) {
        walk->finish();
        walk.reset();
    }

    if (run.statistics_on) {
        write_old_report_line(old_count);
        std::uint32_t new_count = count_entries(*run.dictionary);
        write_new_report_line(new_count);
        write_difference_line(old_count, new_count);
    }
    save_dictionary(run);
    restore_cursor();
    return 0;
}

}  // namespace qlm
