// quorvane: the chain runner. Reopens a chain from its files, prints a
// summary, runs the main loop until the chain is stopped (by its stop flag,
// its sample count or its schedule), prints the final energies and writes
// the text dump <chain>.current.
//
//   quorvane NAME                 chain NAME in ./
//   quorvane DIR NAME [scripted]  chain NAME under the prefix DIR (ending in
//                                 "/"); "scripted" keeps <chain>.size up to date

#include <cmath>
#include <exception>
#include <iostream>
#include <string>

#include "Chain.h"
#include "ChainFileWrites.h"
#include "MCParameters.h"
#include "ModelSwitchSchedule.h"
#include "ProgramSeed.h"
#include "Quorvane.h"
#include "SafeFiles.h"
#include "StandardOutput.h"
#include "mystream.h"

namespace {

void PrintModeLine(ModelSwitchMode mode) {
  switch (mode) {
    case Thermo:
      std::cout << "thermodynamic integration\n";
      break;
    case RAS:
      std::cout << "UNI-RAS model switch\n";
      break;
    case SUB:
      std::cout << "CAT model switch\n";
      break;
    case BPI:
      std::cout << "BPI model switch\n";
      break;
    case TOPO:
      std::cout << "TOPO model switch\n";
      break;
    case None:
      break;
  }
}

void PrintSummary(MCParameters& p, const std::string& name) {
  PrintModeLine(p.MSMode);
  if (p.MSMode != None) {
    const SwitchSchedule schedule = SwitchScheduleOf(p);
    std::cout << "total number of cycles : \n";
    std::cout << "\tburn in \t: " << p.BurnIn << "\n";
    std::cout << "\tintegration\t: " << static_cast<long long>(SwitchSteps(schedule)) << "\n";
    // Burn-in at the initial weight and as many samples again at the final one.
    std::cout << "\ttotal\t\t: " << static_cast<long long>(SwitchScheduleLength(schedule)) << "\n";
  }
  std::cout << "\n";
  std::cout << "chain name      : " << name << "\n";
  std::cout << "data file       : " << p.DataFileSpec << "\n";
  std::cout << "number of sites : " << p.Nsite << "\n";
  std::cout << "number of taxa  : " << p.Ntaxa << "\n";
  std::cout << "\n";
  Quorvane* current = p.GetCurrentState();
  std::cout << "current point\n";
  std::cout << "-log prior      : " << current->logPrior() << "\n";
  std::cout << "-log likelihood : " << current->logSampling() << "\n";
  std::cout << "-log posterior  : " << current->logPosterior() << "\n";
  std::cout << "\n";
  std::cout << "number of points saved thus far   :  " << p.HowManySaved << "\n";
  std::cout << "\nchain started\n\n";
  std::cout.flush();
}

void PrintEnergyTable(MCParameters& p) {
  Quorvane* current = p.GetCurrentState();
  std::cout << "chain\tbeta\tlogprior\tlogsamp\tlogpost\n";
  std::cout << current->logPrior() << "\t" << current->logSampling() << "\t"
            << current->logPosterior() << "\t"
            << "\n";
}

void WriteCurrentDump(MCParameters& p, const std::string& file) {
  RewriteAtomically(file, [&p](std::streambuf* temporary) {
    otstream os(temporary);
    os << p;
    os << CLOSE;
    return !os.fail();
  });
}

// "<directory><chain>: " for a message about a run that failed, when the
// command line named a chain.
std::string ChainNamed(int argc, char** argv) {
  if (argc == 2) return std::string(argv[1]) + ": ";
  if (argc == 3 || argc == 4) return std::string(argv[1]) + argv[2] + ": ";
  return "";
}

int RunChain(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::cerr << "error : tavrin <chainname>\n";
    std::cerr << "oops ! \n";
    return 1;
  }
  const std::string dir = argc == 2 ? "./" : argv[1];
  const std::string name = argc == 2 ? argv[1] : argv[2];
  const Switch scripted = (argc == 4 && std::string(argv[3]) == "scripted") ? Yes : No;
  files::RequireValidChainName(name);
  const std::uint64_t seed = SeedChainProgram();

  Chain* chain = new Chain(name, 1, dir, scripted);
  MCParameters* p = chain->GetParameters();
  // QUORVANE_SEED=<seed> repeats this run.
  std::cout << "seed " << seed << "\n";
  PrintSummary(*p, name);

  const int finished = chain->Start();
  if (finished != 0) std::cout << "run is finished\n";
  std::cout << "\n"
            << name << " stopped at : " << p->HowManySaved << " points\n"
            << "\n";
  PrintEnergyTable(*p);
  p->Update();
  std::cout << "\n"
            << " after update : \n";
  PrintEnergyTable(*p);
  std::cout << "current state written onto " << name << ".current\n";
  std::cout.flush();
  WriteCurrentDump(*p, dir + name + ".current");

  delete p;
  delete chain;  // releases the chain's lock
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  GuardStandardOutputAtExit();
  try {
    return RunChain(argc, argv);
  } catch (StreamException& e) {
    e.publish(std::cerr);
    std::cerr << "oops!\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << ChainNamed(argc, argv) << e.what() << "\noops ! \n";
    return 1;
  } catch (...) {
    std::cerr << ChainNamed(argc, argv) << "oops ! \n";
    return 1;
  }
}
