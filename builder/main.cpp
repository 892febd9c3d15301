// The builder program, verban: argv in, exit code out.
#include "builder/builder_run.h"
#include "console/console.h"
#include "console/terminal.h"

int main(int argc, char** argv) {
    qlm::end_program(qlm::run_builder(argc, argv, qlm::posix_terminal()));
}
