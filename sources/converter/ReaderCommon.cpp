/*
 * Holds the steps the alignment readers share: opening the file, reading lines, checking text and
 * names, and publishing the result. The readers call storeAlignment last, after every check, so a
 * refused file leaves the shared alignment untouched.
 */
#include "ReaderCommon.h"

#include <sys/stat.h>

#include <iostream>
#include <unordered_map>

#include "ConverterData.h"

bool openAlignmentFile(const std::string& fileName, std::ifstream& in) {
  struct stat info;
  // A directory is turned away here because opening one for reading can succeed on some systems.
  if (stat(fileName.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
  in.open(fileName, std::ios::binary);
  return static_cast<bool>(in);
}

bool readLine(std::istream& in, std::string& line) {
  if (!std::getline(in, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// inComment outlives a line, so a comment may close several lines later. "  [a] x ACGT" comes back
// as "x ACGT"; a bracket after the first word stays in the line.
bool readMatrixLine(std::istream& in, std::string& line, long long& lineNumber) {
  bool inComment = false;
  while (readLine(in, line)) {
    ++lineNumber;
    std::size_t at = 0;
    while (true) {
      if (inComment) {
        const std::size_t close = line.find(']', at);
        if (close == std::string::npos) break;
        inComment = false;
        at = close + 1;
      }
      at = line.find_first_not_of(" \t", at);
      if (at == std::string::npos) break;
      if (line[at] != '[') {
        line.erase(0, at);
        return true;
      }
      inComment = true;
      ++at;
    }
  }
  return false;
}

bool freeOfNul(const std::string& text, const std::string& where) {
  if (text.find('\0') == std::string::npos) return true;
  std::cerr << where << " holds a NUL byte\n";
  return false;
}

bool namesAreDistinct(const std::vector<std::string>& names) {
  std::unordered_map<std::string, std::size_t> seen;
  seen.reserve(names.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    // emplace keeps the first position of a name, which the message reports counted from 1.
    auto placed = seen.emplace(names[k], k);
    if (!placed.second) {
      std::cerr << "sequences " << placed.first->second + 1 << " and " << k + 1 << " have the same name '"
                << names[k] << "'\n";
      return false;
    }
  }
  return true;
}

// Takes the contents of both vectors, so callers must not rely on them afterwards.
void storeAlignment(std::vector<std::string>& names, std::vector<std::string>& rows, int nbSite) {
  importNbSp = static_cast<int>(rows.size());
  importNbSite = nbSite;
  importSpName = std::move(names);
  importdata = std::move(rows);
}
