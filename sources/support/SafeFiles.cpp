/*
 * Checks chain names by their characters and compares files by what stat finds behind their names.
 */
#include "SafeFiles.h"

#include <sys/stat.h>

#include "Fatal.h"

namespace files {

namespace {

bool hasBlankOrControl(const std::string& name) {
  for (unsigned char c : name) {
    // Read as unsigned, bytes from 0x80 up are not below 0x20, so UTF-8 letters pass.
    if (c < 0x20 || c == 0x7f || c == ' ') return true;
  }
  return false;
}

}  // namespace

bool IsValidChainName(const std::string& name) {
  return !name.empty() && name[0] != '-' && name.find('/') == std::string::npos && !hasBlankOrControl(name);
}

void RequireValidChainName(const std::string& name) {
  if (!IsValidChainName(name)) Fatal("ERROR: invalid chain name: " + name + "\n");
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  // A name that stat cannot resolve matches nothing here, not even itself.
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  // Inode numbers are unique only within one device, so both must agree.
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool NamesOneFile(const std::string& a, const std::string& b) { return a == b || SameFile(a, b); }

bool ExistsButNotRegular(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

}  // namespace files
