#ifndef STANDARD_OUTPUT_H
#define STANDARD_OUTPUT_H

// A program's report on standard output is part of its result: output lost
// to a full device or a closed pipe must not end with a success status.

// Makes the process, whenever it ends through exit or a return from main,
// flush standard output first; when that or any earlier write to it failed,
// "ERROR: cannot write the standard output: <reason>" goes to standard error
// and the process ends with status 1. Call it first in main.
void GuardStandardOutputAtExit();

#endif
