#include "LogoOutputFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "Fatal.h"

void RefuseTargetThatIsSource(const std::string& source, const std::string& target) {
  struct stat sourceInfo {};
  struct stat targetInfo {};
  const bool same = source == target ||
                    (stat(source.c_str(), &sourceInfo) == 0 &&
                     stat(target.c_str(), &targetInfo) == 0 &&
                     sourceInfo.st_dev == targetInfo.st_dev &&
                     sourceInfo.st_ino == targetInfo.st_ino);
  if (same) {
    Fatal("ERROR: the target file " + target + " is the source file " + source +
          "; refusing to overwrite the input\n");
  }
}

void WriteLogoFile(const std::string& target, const std::string& text) {
  std::FILE* file = std::fopen(target.c_str(), "w");
  if (file == nullptr) Fatal("ERROR: cannot create the target file " + target + "\n");
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    std::remove(target.c_str());
    Fatal("ERROR: cannot write the target file " + target + "\n");
  }
}
