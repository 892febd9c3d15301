// One run of the mixer from its arguments to its exit code: console set-up, the command,
// the name checks, the reservations, both loads, the mix, the save, and the abort action
// that Escape can bring about while mixing. The state of the run is one MixRun.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/file_state.h"
#include "console/terminal.h"
#include "core/dictionary.h"
#include "core/dictionary_file.h"
#include "mixer/mix_command.h"

namespace qlm {

struct MixRun {
    std::string command_text;
    MixCommand command;
    // Where each input was found (in place or along PATH): the load reads it from there.
    std::string input_paths[2];
    // The two files as read: a save over either is refused once another program changed it,
    // as the mix, thinned at random from what was read, cannot be made again.
    ReadFile inputs_read[2];
    IoBuffer io_buffer;
    std::unique_ptr<Dictionary> first_dictionary;
    std::unique_ptr<Dictionary> second_dictionary;

    Dictionary& dictionary(std::size_t index) {
        return index == 0 ? *first_dictionary : *second_dictionary;
    }
};

// Whether the input dictionary name can be found; found_path is where.
bool check_input_name(const std::string& name, std::string& found_path);

// What a yes to the abort question does while mixing: cursor back, both Dictionaries and
// io_buffer freed, exit code 0; no file is written. Does not return.
[[noreturn]] void mixer_abort(MixRun& run);

// The whole run on the given terminal. Gives the exit code of a completed run (or of the
// usage text); every other way out ends the process through the console's fatal routines.
int run_mixer(const std::vector<std::string_view>& arguments, Terminal& terminal);

// The same from main's argv.
int run_mixer(int argc, char** argv);

}  // namespace qlm
