/*
 * Launches mornaval through RunInChild, feeding its standard input from a scratch file, and writes
 * shell scripts that log how they were called.
 */
#include "MornavalRunner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

Outcome RunMornaval(const std::vector<std::string>& args, const std::string& dir,
                    const std::string& input) {
  ScratchDir in;
  in.Write("stdin", input);
  const std::string inputFile = in.File("stdin");
  std::vector<std::string> words = {std::string(QUORV_BIN) + "mornaval"};
  words.insert(words.end(), args.begin(), args.end());
  return RunInChild([&] {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    const int fd = open(inputFile.c_str(), O_RDONLY);
    // The input path is opened before chdir. Statuses 126 and 127 tell a failed setup from a
    // failed exec, and _exit skips the exit handlers inherited from the test process.
    if (fd < 0 || dup2(fd, 0) < 0 || chdir(dir.c_str()) != 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  });
}

void WriteStandInLogoPrograms(const ScratchDir& dir, int status) {
  for (const char* name : {"vantorpseqaa", "vantorpseqnt", "vantorpaa", "vantorpnt"}) {
    // Quoting "$@" keeps an argument with spaces as one field.
    dir.Write(name, "#!/bin/sh\n"
                    "for word in \"$(basename \"$0\")\" \"$@\"; do printf '%s|' \"$word\"; done >> '" +
                        dir.File("calls") + "'\n"
                        "echo >> '" + dir.File("calls") + "'\n"
                        "exit " + std::to_string(status) + "\n");
    chmod(dir.File(name).c_str(), 0755);
  }
}

