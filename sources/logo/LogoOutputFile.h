#ifndef LOGO_OUTPUT_FILE_H
#define LOGO_OUTPUT_FILE_H

#include <string>

// Ends the program (status 1) when `target` names the same file as `source`: a logo
// program never overwrites the input it reads, whatever the spelling of the two names.
void RefuseTargetThatIsSource(const std::string& source, const std::string& target);

// Creates (or truncates) `target` and writes `text` into it. A failure to create or write
// the file ends the program with a message and status 1, and leaves no partial logo.
void WriteLogoFile(const std::string& target, const std::string& text);

#endif
