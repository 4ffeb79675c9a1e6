/*
 * Writes one escaped letter, and runs a caller's drawing function between the opening and the
 * closing of a .tex document, ending the run when either side fails.
 */
#include "TexText.h"

#include <iostream>

#include "Fatal.h"
#include "mystream.h"

void PutTexLetter(otstream& os, char letter) {
  for (char c : TexEscaped(std::string(1, letter))) os << c;
}

void WithTexDocument(const std::string& outputName, bool append,
                     const std::function<void(otstream&)>& write) {
  try {
    otstream os(outputName, "tex", append ? APPEND : OVERWRITE);
    write(os);
    os.flush();
    // Read after the flush, so that buffered text that could not be written counts as a failure
    // too.
    const bool failed = os.fail();
    os.close();
    if (failed) Fatal("cannot write " + outputName + ".tex\n");
  } catch (StreamException&) {
    // the stream has reported the file it could not open
    FatalExit();
  }
}
