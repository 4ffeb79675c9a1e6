#include "SampleFileEnd.h"

#include <iostream>
#include <memory>

#include "ChainFileWrites.h"
#include "Fatal.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "mystream.h"

namespace {

const int CloseMarker = 0xFF;

void Say(const std::string& file, long long cut, const std::string& after) {
  std::cout << "the last save of " << file << " was interrupted: " << cut << " bytes after "
            << after << " are cut off\n";
  std::cout.flush();
}

}  // namespace

long long CountedSamplesEnd(MCParameters& param, const std::string& sampleFile, int count) {
  if (count == 0) return 0;
  if (FileSize(sampleFile) < 0) {
    Fatal("error : the sample file " + sampleFile + " is missing, its parameter record counts " +
          std::to_string(count) + " samples\n");
  }
  icstream is(sampleFile);
  Quorvane reader(&param);
  long long end = 0;
  for (int k = 1; k <= count; k++) {
    reader.RecordFileName = sampleFile + " (sample " + std::to_string(k) + " of the " +
                            std::to_string(count) + " its parameter record counts)";
    is >> reader;
    end = static_cast<long long>(is.tellg());
    if (is.peek() == CloseMarker) {
      is.get();
      end++;
    }
  }
  return end;
}

long long CountedLinesEnd(const std::string& bytes, int count, bool lineStartsWithTab) {
  std::size_t end = 0;
  for (int k = 0; k < count; k++) {
    const std::size_t newline = bytes.find('\n', end);
    if (newline == std::string::npos) return -1;
    end = newline + 1;
  }
  if (lineStartsWithTab && count > 0 && end < bytes.size() && bytes[end] == '\t') end++;
  return static_cast<long long>(end);
}

void CutBackToCount(MCParameters& param, const std::string& chainName) {
  const int count = param.HowManySaved;
  const std::string sampleFile = chainName + ".chain";
  const long long end = CountedSamplesEnd(param, sampleFile, count);
  const long long size = FileSize(sampleFile);
  if (size > end) {
    Say(sampleFile, size - end, "its " + std::to_string(count) + " counted samples");
    CutFile(sampleFile, end);
  } else if (size < 0) {
    RewriteTextAtomically(sampleFile, "");  // a model-switch chain with nothing saved yet
  }

  if (param.MSMode == None) return;
  const std::string thermoFile = chainName + ".thermo";
  std::string bytes;
  if (!ReadFileBytes(thermoFile, bytes)) return;
  const bool tabbed = param.MSMode == BPI || param.MSMode == TOPO;
  const long long lines = CountedLinesEnd(bytes, count, tabbed);
  if (lines < 0) {
    std::cerr << "warning : " << thermoFile << " holds fewer lines than the " << count
              << " counted samples\n";
  } else if (static_cast<long long>(bytes.size()) > lines) {
    Say(thermoFile, static_cast<long long>(bytes.size()) - lines,
        "its " + std::to_string(count) + " counted lines");
    CutFile(thermoFile, lines);
  }
}
