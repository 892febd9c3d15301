// The builder program, verban: argv in, exit code out.
#include "builder_run.h"
#include "console.h"
#include "terminal.h"

int main(int argc, char** argv) {
    qlm::end_program(qlm::run_builder(argc, argv, qlm::posix_terminal()));
}
