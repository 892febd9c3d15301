// qlm: argv in, exit code out.
#include "qlm/qlm_run.h"

int main(int argc, char** argv) { return qlm::run_qlm(argc, argv); }
