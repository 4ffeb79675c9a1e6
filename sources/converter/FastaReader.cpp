#include <climits>
#include <iostream>

#include "ConverterOptions.h"
#include "ConverterData.h"
#include "ReaderCommon.h"
#include "Readers.h"

// Splits a header at every blank; two blanks in a row give an empty field.
static std::vector<std::string> headerFields(const std::string& header) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    std::size_t blank = header.find(' ', start);
    fields.push_back(header.substr(start, blank - start));
    if (blank == std::string::npos) return fields;
    start = blank + 1;
  }
}

// With -n the name is made of the selected fields joined by "_". A pointer walks the field
// list once, so the numbers must come in increasing order; a number that matches no field
// stops the selection.
static std::string selectedFields(const std::string& header) {
  const std::vector<std::string> fields = headerFields(header);
  const std::size_t listSize = opt.spField.size();
  std::size_t pointer = 0;
  std::string name;
  for (std::size_t i = 0; i + 1 < fields.size(); ++i) {
    if (pointer < listSize && opt.spField[pointer] == static_cast<long long>(i) + 1) {
      name += fields[i];
      if (pointer != listSize - 1) name += '_';
      ++pointer;
    }
  }
  if (pointer < listSize && opt.spField[pointer] == static_cast<long long>(fields.size()))
    name += fields.back();
  return name;
}

static std::string fastaName(const std::string& header) {
  if (opt.doParseSpName) return selectedFields(header);
  std::string name = header;
  for (char& c : name)
    if (c == ' ') c = '_';
  return name;
}

// The number of sites is the length of the first sequence; every sequence must hold that
// many, none may be empty, and no two may share a name.
bool readFasta(const std::string& fileName) {
  std::ifstream in;
  if (!openAlignmentFile(fileName, in)) return false;

  std::vector<std::string> names;
  std::vector<std::string> rows;
  std::string line;
  long long lineNumber = 0;
  while (readLine(in, line)) {
    ++lineNumber;
    if (!freeOfNul(line, "line " + std::to_string(lineNumber))) return false;
    if (line.empty()) continue;
    if (line[0] == '>') {
      names.push_back(fastaName(line.substr(1)));
      rows.emplace_back();
    } else if (rows.empty()) {
      std::cerr << "sequence line before the first header '>' in " << fileName << "\n";
      return false;
    } else {
      rows.back() += line;  // cells are filled in order, whatever the widths of the lines
    }
  }
  if (in.bad()) return false;

  const std::size_t nbSite = rows.empty() ? 0 : rows[0].size();
  if (nbSite > static_cast<std::size_t>(INT_MAX)) {
    std::cerr << "too many sites (" << nbSite << ") in " << fileName << "\n";
    return false;
  }
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (rows[k].empty()) {
      std::cerr << "sequence " << k + 1 << " '" << names[k] << "' is empty\n";
      return false;
    }
    if (rows[k].size() != nbSite) {
      std::cerr << "sequence " << k + 1 << " '" << names[k] << "' holds " << rows[k].size()
                << " sites, while the first sequence holds " << nbSite << "\n";
      return false;
    }
  }
  if (!namesAreDistinct(names)) return false;
  storeAlignment(names, rows, static_cast<int>(nbSite));
  return true;
}
