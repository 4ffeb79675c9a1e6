// brevold: creates a new chain from an init file. The launcher starts it in
// its working directory as "brevold init_<chain> <chain>". On success it has
// written <chain>.param, <chain>.chain and <chain>.run (holding 0) and ends
// with status 0; on any failure it ends with status 1 and leaves no sample
// file, so the launcher does not take a half-made chain for a good one.

#include <iostream>
#include <string>

#include "Chain.h"
#include "MCParameters.h"
#include "ProgramSeed.h"
#include "SafeFiles.h"
#include "StandardOutput.h"
#include "mystream.h"

int main(int argc, char** argv) {
  GuardStandardOutputAtExit();
  if (argc != 3) {
    std::cerr << "error : usage brevold init_<chain> <chain>\n";
    return 1;
  }
  const std::string initFile = argv[1];
  const std::string name = argv[2];
  files::RequireValidChainName(name);
  SeedChainProgram();
  try {
    Chain chain(initFile, name, "./", No);
    delete chain.GetParameters();
  } catch (StreamException& e) {
    e.publish(std::cerr);
    std::cerr << "error : chain " << name << " is not created\n";
    return 1;
  } catch (...) {
    std::cerr << "error : chain " << name << " is not created\n";
    return 1;
  }
  return 0;
}
