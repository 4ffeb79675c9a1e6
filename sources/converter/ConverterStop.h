#ifndef CONVERTERSTOP_H
#define CONVERTERSTOP_H

#include <string>

// Every error the converter detects ends the run here: the message goes to standard error
// exactly as given (the caller adds the newline) and the process exits with status 1.
[[noreturn]] void stopWith(const std::string& message);

// Flushes standard output; a write there that failed ends the run through stopWith.
void finishStandardOutput();

#endif
