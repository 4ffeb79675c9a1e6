#ifndef FUZZ_READERS_H
#define FUZZ_READERS_H

// The readers of outside input that the fuzzer and its regression test run.
// A reader either runs inside a forked child (`inProcess`, given the working
// directory and the input file's name) or is a built program started on the
// input (`program`, the word "{in}" standing for the input's name).

#include <functional>
#include <string>
#include <vector>

struct FuzzReader {
  std::string name;
  std::function<void(const std::string& dir, const std::string& file)> inProcess;
  std::vector<std::string> program;  // program name under the bin directory, then its arguments
  bool binary = false;               // seeds are binary records
};

const std::vector<FuzzReader>& FuzzReaders();
const FuzzReader* FindFuzzReader(const std::string& name);

// How a reader's child process ended.
struct ChildEnd {
  int wstatus = 0;   // as waitpid gives it
  std::string err;   // what the child wrote on standard error
};

// Runs `reader` on dir/input in a forked child working in dir, with standard
// output (and, when asked, standard input) on /dev/null, standard error in
// dir/stderr.txt and an alarm after `seconds`.
ChildEnd RunReaderInChild(const FuzzReader& reader, const std::string& dir, unsigned seconds,
                          bool nullInput);

// The whole content of a file ("" when it cannot be read).
std::string ReadWholeFile(const std::string& file);

// Files each in-process reader expects beside its input: the alignment "data.nex"
// named by init files and parameter records. `seedData` is the alignment to copy.
void PrepareFuzzDirectory(const std::string& dir, const std::string& seedData);

// Writes a parameter record of a valid chain into dir/<name>.param and returns
// its file name; the chain is built from `initText` and dir/data.nex.
std::string WriteParameterRecordSeed(const std::string& dir, const std::string& name,
                                     const std::string& initText);

#endif
