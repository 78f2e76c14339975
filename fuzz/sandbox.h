// The confinement of a fuzzing process that runs Scheme and shell text:
// whatever the input says, nothing outside a private scratch directory is
// written and no command runs on the machine.
//
//  - Every process start (posix_spawn, posix_spawnp) runs an echoing
//    stand-in instead of the program named: it answers each command sent
//    to it with the command's own text and the end-of-reply marker the
//    shell server waits for. fork, the exec family, system and popen fail.
//  - The Scheme procedures that change the file system, the process or the
//    environment, or that reach around the module system, throw.
//  - The process works in the scratch directory, and HOME, TMPDIR and PWD
//    name it, so relative names and names built from the environment land
//    there; inputs spelling an absolute or climbing path are skipped.
#ifndef FUZZ_SANDBOX_H
#define FUZZ_SANDBOX_H

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fuzz_sandbox {

// Boots Guile with tembrel's procedures (once per process), makes the
// scratch directory with `files` (name, content) in it and enters it.
void enter(const std::vector<std::pair<std::string, std::string>> &files);

const std::string &scratch_dir();

// False for an input to skip: one that spells a path leaving the scratch
// directory or names a way around the sandbox.
bool is_confined(std::string_view text);

// Removes every file the last input made in the scratch directory, keeping
// the ones `enter` wrote.
void tidy();

}  // namespace fuzz_sandbox

#endif
