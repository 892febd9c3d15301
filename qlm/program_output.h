// Asking a program of the machine's for an answer: it runs with standard input from /dev/null
// and its standard error dropped, its standard output is taken whole, and the wait is bounded,
// the program killed when the time is up. It sees qlm's own environment. What the answer means
// is the caller's.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace qlm {

struct ProgramOutput {
    enum class End { Exited, Signalled, TimedOut, NotStarted };
    End end = End::NotStarted;
    int exit_code = -1;  // when it exited
    int signal = 0;      // when a signal ended it
    int error = 0;       // errno, when it could not be started
    std::string out;     // what it wrote to standard output, up to kOutputLimit bytes
};

// More than an answer ever needs; what comes after is read and dropped.
inline constexpr std::size_t kOutputLimit = 1 << 16;

// Runs program (a path, never looked up in PATH; argv[0] too) with the arguments after it and
// waits at most limit for it to end. Writes nothing itself; throws nothing but std::bad_alloc.
ProgramOutput run_for_output(const std::string& program, const std::vector<std::string>& arguments,
                             std::chrono::milliseconds limit);

}  // namespace qlm
