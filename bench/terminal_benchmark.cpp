// What a poll for Escape costs with no key waiting: on a process without a controlling
// terminal, and on a pseudo-terminal (every poll made, and polls spaced out as the loops see it).
// Each case runs in a child of its own, since the console is set up once per process.
#include <benchmark/benchmark.h>

#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "console/console.h"
#include "console/terminal.h"

namespace {

void BM_PollWithoutTerminal(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(qlm::escape_pressed());
}

void BM_PollTerminalEveryPollMade(benchmark::State& state) {
    for (auto _ : state) {
        qlm::console().start_polling();  // so that no poll is skipped
        benchmark::DoNotOptimize(qlm::escape_pressed());
    }
}

void BM_PollTerminalSpacedOut(benchmark::State& state) {
    qlm::console().start_polling();
    for (auto _ : state) benchmark::DoNotOptimize(qlm::escape_pressed());
}

// Runs this case's benchmarks in a child of a session of its own: on a fresh pseudo-terminal
// as its controlling terminal, or with none.
int run_in_child(int argc, char** argv, bool with_terminal) {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int master = -1, slave = -1;
        if (with_terminal && openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) _exit(2);
        setsid();  // a session of its own: no controlling terminal unless given one
        if (with_terminal && ioctl(slave, TIOCSCTTY, 0) != 0) _exit(2);
        qlm::console_setup(qlm::posix_terminal(), nullptr);
        if (with_terminal) {
            benchmark::RegisterBenchmark("PollTerminal/EveryPollMade", BM_PollTerminalEveryPollMade);
            benchmark::RegisterBenchmark("PollTerminal/SpacedOut", BM_PollTerminalSpacedOut);
        } else {
            benchmark::RegisterBenchmark("PollWithoutTerminal", BM_PollWithoutTerminal);
        }
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        std::fflush(nullptr);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
    int failed = run_in_child(argc, argv, false);
    failed |= run_in_child(argc, argv, true);
    return failed;
}
