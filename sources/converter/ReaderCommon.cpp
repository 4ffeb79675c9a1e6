#include "ReaderCommon.h"

#include <sys/stat.h>

#include "ConverterData.h"

bool openAlignmentFile(const std::string& fileName, std::ifstream& in) {
  struct stat info;
  if (stat(fileName.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
  in.open(fileName, std::ios::binary);
  return static_cast<bool>(in);
}

void storeAlignment(std::vector<std::string>& names, std::vector<std::string>& rows, int nbSite) {
  importNbSp = static_cast<int>(rows.size());
  importNbSite = nbSite;
  importSpName = std::move(names);
  importdata = std::move(rows);
}
