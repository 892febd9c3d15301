// qlm: argv in, exit code out.
#include "qlm_run.h"

int main(int argc, char** argv) { return qlm::run_qlm(argc, argv); }
