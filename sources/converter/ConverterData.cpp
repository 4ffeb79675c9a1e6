/*
 * Defines the alignment, the site flags and the log that the converter's steps share.
 */
#include "ConverterData.h"

int importNbSp = 0;
int importNbSite = 0;
std::vector<std::string> importSpName;
std::vector<std::string> importdata;
std::vector<int> importGAPsite;
std::vector<int> importConstantSite;
std::vector<int> importRMseq;
ConverterLog log_os;
