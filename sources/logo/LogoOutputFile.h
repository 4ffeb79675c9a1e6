#ifndef LOGO_OUTPUT_FILE_H
#define LOGO_OUTPUT_FILE_H

#include <string>

// Ends the program (status 1) when `target` names the same file as `source`: a logo
// program never overwrites the input it reads, whatever the spelling of the two names.
void RefuseTargetThatIsSource(const std::string& source, const std::string& target);

// Writes `text` into a temporary file beside `target` and renames it over the target once
// complete. A failure ends the program with a message and status 1; the old target (and
// anything that is not a regular file, such as a device) is left as it was.
void WriteLogoFile(const std::string& target, const std::string& text);

// Flushes standard output; a failed write there ends the program with status 1.
void FinishStandardOutput();

#endif
