// The subcommands of qlm, each given its own arguments (argv[0] is the command's name) and
// giving the exit code; and what they share for reading their command lines.
#pragma once

#include <getopt.h>

#include <string>
#include <utility>
#include <vector>

namespace qlm {

int run_list(int argc, char** argv);
int run_import(int argc, char** argv);
int run_diff(int argc, char** argv);
int run_stats(int argc, char** argv);
int run_check(int argc, char** argv);
int run_evaluate(int argc, char** argv);
int run_suggest(int argc, char** argv);
int run_enchant(int argc, char** argv);
int run_lsp(int argc, char** argv);
int run_words(int argc, char** argv);

inline constexpr int kUsageError = 2;

struct Arguments {
    std::vector<std::pair<int, std::string>> options;  // getopt's value and the argument
    std::vector<std::string> operands;
    bool help = false;
};

// GNU-style options (anywhere among the operands, "--" ends them) by getopt_long; -h and
// --help are always known. False, after a one-line error, on a usage error.
bool read_arguments(int argc, char** argv, const char* short_options, const option* long_options,
                    Arguments& arguments);

// "qlm: COMMAND: message; see qlm COMMAND --help", and the usage error's exit code.
int usage_error(const std::string& command, const std::string& message);

// The usage error of an --encoding value that names no encoding encoding_from_name knows.
int unknown_encoding_error(const std::string& command, const std::string& name);

// Writes a command's help text to standard output; the exit code.
int show_help(const char* text);

}  // namespace qlm
