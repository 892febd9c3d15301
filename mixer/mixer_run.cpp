// The mixer's run in its fixed order. Every failure goes through the console's fatal
// routines, so nothing is saved unless the whole run got through the mix.
#include "mixer/mixer_run.h"

#include "console/console.h"
#include "console/dictionary_store.h"
#include "console/files.h"
#include "console/info_request.h"
#include "console/texts.h"
#include "mixer/mixing.h"

namespace qlm {

namespace {

void load_dictionary(MixRun& run, std::size_t index) {
    const std::string& name = run.command.name(index);
    load_dictionary_file(
        run.input_paths[index], name,
        [&name] {
            write_text(texts::kMixerLoadHeadStart);
            write_name(name);
            write_text(texts::kMixerLoadHeadEnd);
        },
        run.io_buffer, [&run, index]() -> Dictionary& { return run.dictionary(index); }, &run.inputs_read[index]);
}

void save_dictionary(const MixRun& run) {
    const std::string& output_name = run.command.output_name;
    const SaveOutcome outcome = save_dictionary_file(output_name, *run.first_dictionary, texts::kMixerSaving,
                                                     output_name, run.inputs_read);
    if (outcome.result == SaveResult::Saved) return;
    report_save_failure(output_name, outcome);
    end_program(1);
}

void free_resources(MixRun& run) {
    run.first_dictionary.reset();
    run.second_dictionary.reset();
    run.io_buffer.data.reset();
}

}  // namespace

bool check_input_name(const std::string& name, std::string& found_path) {
    std::optional<std::string> found = find_dictionary(name);
    if (!found) return false;
    found_path = *found;
    return true;
}

void mixer_abort(MixRun& run) {
    restore_cursor();
    free_resources(run);
    end_program(0);
}

int run_mixer(const std::vector<std::string_view>& arguments, Terminal& terminal) {
    // The run's state must outlive any way out, the abort action included.
    static MixRun run;
    run = MixRun{};

    console_setup(terminal, [] { mixer_abort(run); });
    const InfoRequest request = arguments.size() == 1 ? info_request(arguments[0]) : InfoRequest::None;
    if (request == InfoRequest::Version) {
        write_text(banner_line(texts::kMixerBanner));
        restore_cursor();
        terminal.flush();
        terminal.restore();
        return 0;
    }
    write_text(texts::kMixerBanner);
    if (arguments.empty() || request == InfoRequest::Help) {
        write_text(texts::kMixerUsage);
        restore_cursor();
        terminal.flush();
        terminal.restore();
        return 0;
    }

    std::optional<std::string> text = command_text(arguments);
    if (!text) command_line_error();
    run.command_text = std::move(*text);

    std::optional<MixCommand> command = parse_mix_command(run.command_text);
    if (!command) command_line_error();
    run.command = std::move(*command);
    if (!complete_names(run.command)) command_line_error();

    for (std::size_t index = 0; index < 2; ++index) {
        if (!check_input_name(run.command.name(index), run.input_paths[index]))
            fail_with_name(texts::kDictionaryNotFound, run.command.name(index));
    }

    run.io_buffer = allocate_io_buffer();
    if (!run.io_buffer.data) out_of_memory();
    run.first_dictionary = allocate_dictionary();
    if (!run.first_dictionary) out_of_memory();
    run.second_dictionary = allocate_dictionary();
    if (!run.second_dictionary) out_of_memory();

    load_dictionary(run, 0);
    load_dictionary(run, 1);
    mix_dictionaries(*run.first_dictionary, *run.second_dictionary, run.command.first_percent,
                     run.command.second_percent, run.command.operation);
    save_dictionary(run);

    free_resources(run);
    restore_cursor();
    terminal.flush();
    terminal.restore();
    return 0;
}

int run_mixer(int argc, char** argv) {
    std::vector<std::string_view> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    return run_mixer(arguments, posix_terminal());
}

}  // namespace qlm
