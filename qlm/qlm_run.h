// qlm: look into Quillmark dictionaries, compare them, check words against them.
// `qlm COMMAND [OPTIONS] ARGS`; this picks the command and answers --help and --version.
#pragma once

namespace qlm {

int run_qlm(int argc, char** argv);

}  // namespace qlm
