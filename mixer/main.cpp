// The mixer program MELDOR: thins two dictionary files and joins or subtracts them.
// Everything it does is in mixer_run; this only hands over the arguments.
#include "mixer/mixer_run.h"

int main(int argc, char** argv) { return qlm::run_mixer(argc, argv); }
