#ifndef MORNAVAL_TEST_RUNNER_H
#define MORNAVAL_TEST_RUNNER_H

// Running mornaval in a directory, with its standard input from a given text,
// and stand-in logo programs that record the argument vectors they receive.

#include <string>
#include <vector>

#include "Scratch.h"
#include "TextLines.h"

// Runs the built mornaval with `args` in `dir`; standard input reads `input`.
Outcome RunMornaval(const std::vector<std::string>& args, const std::string& dir,
                    const std::string& input = "");

// Writes the four logo programs into dir as stand-ins: each appends one line
// to dir + "calls", its name and then every argument, each followed by "|",
// and ends with `status`.
void WriteStandInLogoPrograms(const ScratchDir& dir, int status = 0);

#endif
