/*
 * Handles the output side of a logo program: the target is checked against the source, the
 * finished text is written in one go, and each failure ends in Fatal with a message.
 */
#include "LogoOutputFile.h"

#include <iostream>

#include "Fatal.h"
#include "DurableFile.h"
#include "SafeFiles.h"

void RefuseTargetThatIsSource(const std::string& source, const std::string& target) {
  if (files::NamesOneFile(source, target)) {
    Fatal("ERROR: the target file " + target + " is the source file " + source +
          "; refusing to overwrite the input\n");
  }
}

void WriteLogoFile(const std::string& target, const std::string& text) {
  const std::string failure = files::ReplaceWhole(target, text);
  if (!failure.empty()) {
    Fatal("ERROR: cannot create the target file " + target + ": " + failure +
          "; it is left as it was\n");
  }
}

void FinishStandardOutput() {
  // Buffered text can fail as late as the flush, so the stream is tested after it.
  std::cout.flush();
  if (!std::cout) Fatal("ERROR: cannot write to standard output\n");
}
