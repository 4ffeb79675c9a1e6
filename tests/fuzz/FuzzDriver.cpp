// Mutation fuzzer of the readers of outside input. For each mutated input it
// forks a child that runs one reader (or starts one of the built programs) and
// checks that the child ends with status 0 or 1 within the time limit and
// without a sanitizer report; failing inputs are saved with their messages.
//
//   quorv_fuzz fuzz <reader> <seconds> <outdir> <seed files...>
//   quorv_fuzz one <reader> <file>        runs the reader once on a file here
//   quorv_fuzz list                       names the readers
//
// For "paramrecord" the seed files are init files: each is turned into the
// parameter record of a valid chain first.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzMutate.h"
#include "FuzzReaders.h"

extern "C" const char* __asan_default_options() {
  return "detect_leaks=0:allocator_may_return_null=0:max_allocation_size_mb=2048:"
         "hard_rss_limit_mb=3000:handle_abort=0";
}

namespace {

const int kTimeLimitSeconds = 5;

void WriteAll(const std::string& file, const std::string& text) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

struct Verdict {
  bool fault = false;
  std::string kind;  // short signature of the fault
  int status = -1;   // exit status when the child exited
};

// Runs the reader on dir/input in a child and judges how it ended.
Verdict RunChild(const FuzzReader& reader, const std::string& dir) {
  const ChildEnd end = RunReaderInChild(reader, dir, kTimeLimitSeconds, true);
  const int wstatus = end.wstatus;
  const std::string& err = end.err;
  Verdict v;
  if (WIFEXITED(wstatus)) v.status = WEXITSTATUS(wstatus);
  const std::size_t summary = err.find("SUMMARY: ");
  if (summary != std::string::npos) {
    v.fault = true;
    v.kind = err.substr(summary, err.find('\n', summary) - summary);
  } else if (err.find("runtime error:") != std::string::npos) {
    v.fault = true;
    const std::size_t at = err.find("runtime error:");
    const std::size_t start = err.rfind('\n', at);
    v.kind = err.substr(start == std::string::npos ? 0 : start + 1, err.find('\n', at) - start);
  } else if (WIFSIGNALED(wstatus)) {
    v.fault = true;
    v.kind = WTERMSIG(wstatus) == SIGALRM ? "hang" : "signal " + std::to_string(WTERMSIG(wstatus));
    if (WTERMSIG(wstatus) == SIGABRT && err.find("terminate called") != std::string::npos)
      v.kind += " (uncaught exception: " + err.substr(err.find("terminate called"), 120) + ")";
  } else if (WIFEXITED(wstatus) && WEXITSTATUS(wstatus) != 0 && WEXITSTATUS(wstatus) != 1) {
    v.fault = true;
    v.kind = "status " + std::to_string(WEXITSTATUS(wstatus));
  }
  return v;
}

int Fuzz(const FuzzReader& reader, int seconds, const std::string& outdir,
         const std::vector<std::string>& seedFiles) {
  mkdir(outdir.c_str(), 0755);
  const std::string work = outdir + "/work-" + reader.name;
  mkdir(work.c_str(), 0755);
  PrepareFuzzDirectory(work, std::string(QUORV_TEST_DATA) + "state/dna5.nex");

  std::vector<std::string> seeds;
  for (const std::string& f : seedFiles) {
    if (reader.name == "paramrecord") {
      const std::string name = "seed" + std::to_string(seeds.size());
      seeds.push_back(ReadWholeFile(work + "/" + WriteParameterRecordSeed(work, name, ReadWholeFile(f))));
    } else {
      seeds.push_back(ReadWholeFile(f));
    }
  }
  if (seeds.empty()) {
    std::cerr << "no seeds\n";
    return 2;
  }

  FuzzRandom random(static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::map<std::string, int> found;
  long runs = 0;
  long accepted = 0;
  int faults = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    const std::string& seed = seeds[random.Below(seeds.size())];
    const std::string input = runs < static_cast<long>(seeds.size()) ? seeds[runs] : Mutate(seed, seeds, random);
    WriteAll(work + "/input", input);
    const Verdict v = RunChild(reader, work);
    runs++;
    if (v.status == 0) accepted++;
    if (!v.fault) continue;
    faults++;
    int& seen = found[v.kind];
    if (seen++ < 3) {
      const std::string base = outdir + "/" + reader.name + "-" + std::to_string(found.size()) + "-" + std::to_string(seen);
      WriteAll(base + ".input", input);
      WriteAll(base + ".err", v.kind + "\n" + ReadWholeFile(work + "/stderr.txt"));
      std::cerr << "FAULT " << base << ": " << v.kind << "\n";
    }
  }
  std::cout << reader.name << ": " << runs << " inputs (" << accepted << " accepted), " << faults << " faulty, " << found.size()
            << " distinct faults\n";
  for (const auto& f : found) std::cout << "  " << f.second << "x " << f.first << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "list") {
    for (const FuzzReader& r : FuzzReaders()) std::cout << r.name << "\n";
    return 0;
  }
  const FuzzReader* reader = argc > 2 ? FindFuzzReader(argv[2]) : nullptr;
  if (mode == "one" && reader && argc == 4) {
    if (!reader->inProcess) {
      std::cerr << "run the program itself\n";
      return 2;
    }
    char here[4096];
    if (!getcwd(here, sizeof here)) return 2;
    reader->inProcess(here, argv[3]);
    return 0;
  }
  if (mode == "fuzz" && reader && argc >= 5) {
    return Fuzz(*reader, std::atoi(argv[3]), argv[4], std::vector<std::string>(argv + 5, argv + argc));
  }
  std::cerr << "usage: quorv_fuzz list | one <reader> <file> | fuzz <reader> <seconds> <outdir> <seeds...>\n";
  return 2;
}
