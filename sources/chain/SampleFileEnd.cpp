#include "SampleFileEnd.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

// Position of the reader after a record: past the close marker that follows it.
long long EndAfterRecord(icstream& is) {
  long long end = static_cast<long long>(is.tellg());
  if (is.peek() == CloseMarker) {
    is.get();
    end++;
  }
  return end;
}

// What follows the counted samples: how many whole records, and where the last
// of them ends.
struct Tail {
  long long wholeRecords = 0;
  long long end = 0;
};

// The records after `from` are read in a child process: the record reader ends
// the process on a record that is cut, which is just what a crash remnant is.
// The child reports each whole record through a pipe as it is read.
Tail WholeRecordsAfter(MCParameters& param, const std::string& sampleFile, long long from, long long size) {
  Tail tail;
  tail.end = from;
  int channel[2];
  if (::pipe(channel) != 0) Fatal("error : cannot read " + sampleFile + ": no pipe to a reader\n");
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  const pid_t reader = ::fork();
  if (reader < 0) Fatal("error : cannot read " + sampleFile + ": no process for a reader\n");
  if (reader == 0) {
    ::close(channel[0]);
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, 1);
    ::dup2(quiet, 2);
    icstream is(sampleFile);
    is.seekg(from);
    Quorvane record(&param);
    record.RecordFileName = sampleFile;
    Tail seen = tail;
    while (seen.end < size) {
      is >> record;
      seen.wholeRecords++;
      seen.end = EndAfterRecord(is);
      if (::write(channel[1], &seen, sizeof seen) != static_cast<ssize_t>(sizeof seen)) break;
    }
    ::_exit(0);
  }
  ::close(channel[1]);
  Tail seen;
  while (true) {
    const ssize_t n = ::read(channel[0], &seen, sizeof seen);
    if (n < 0 && errno == EINTR) continue;
    if (n != static_cast<ssize_t>(sizeof seen)) break;
    tail = seen;
  }
  ::close(channel[0]);
  int status = 0;
  while (::waitpid(reader, &status, 0) < 0 && errno == EINTR) {
  }
  return tail;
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
    end = EndAfterRecord(is);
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
    // A save appends a record and then rewrites the parameter record: a crash
    // leaves at most one record, whole or cut, after the counted ones. More is
    // an older parameter record put back, whose samples are not cut away.
    const Tail tail = WholeRecordsAfter(param, sampleFile, end, size);
    if (tail.wholeRecords > 1 || (tail.wholeRecords == 1 && tail.end < size)) {
      Fatal("error : " + sampleFile + " holds " + std::to_string(count + tail.wholeRecords) + " whole samples" +
            (tail.end < size ? " and a part of one more" : "") + " but its parameter record " + chainName +
            ".param counts " + std::to_string(count) +
            ": more than an interrupted save leaves; nothing is changed (salvork can recover the chain)\n");
    }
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
