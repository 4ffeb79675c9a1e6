#ifndef INTEGRATION_CHAIN_STEPS_H
#define INTEGRATION_CHAIN_STEPS_H

// The steps by which the programs of the suite create and read a chain's
// files, done here on the core library in the order those programs use:
//   new chain:   run parameters named "<dir><chain>", Path <dir>, the init
//                file "init_<chain>", Reset (which calls Update);
//   sample:      a state record appended to "<chain>.chain" and closed (0xFF);
//   parameters:  "<chain>.param" written whole and closed;
//   reading:     "<chain>.param" into fresh run parameters, CLOSE, Update.

#include <memory>
#include <string>

class MCParameters;
class Quorvane;

std::unique_ptr<MCParameters> CreateChain(const std::string& dir, const std::string& chain,
                                          const std::string& initFile);

void WriteParameterRecord(MCParameters& param, const std::string& file);
void AppendSample(Quorvane& state, const std::string& file);

// update: false for the readers that do not call Update (the record check).
std::unique_ptr<MCParameters> OpenChain(const std::string& dir, const std::string& chain,
                                        bool update = true);

// The bytes of one state record as the writer gives them, without a close marker.
std::string StateRecordBytes(Quorvane& state, const std::string& scratchFile);

// The three energies of a state (minus log densities).
struct Energies {
  double prior;
  double sampling;
  double posterior;
};
Energies EnergiesOf(const Quorvane& state);

#endif
