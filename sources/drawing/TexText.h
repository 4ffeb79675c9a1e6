#ifndef TEXTEXT_H
#define TEXTEXT_H

// Small helpers shared by the LaTeX/beamer drawings of the model tree.

#include <functional>
#include <string>

#include "TexEscape.h"

class otstream;

// Writes a state letter (escaped for TeX) character by character, so that, like
// a single character, it leaves no separator pending on the text stream.
void PutTexLetter(otstream& os, char letter);

// Opens "<outputName>.tex" (truncated or appended to), runs `write` on it and
// closes it. A document that cannot be opened or written ends the run with the
// text stream's message and status 1.
void WithTexDocument(const std::string& outputName, bool append,
                     const std::function<void(otstream&)>& write);

#endif
