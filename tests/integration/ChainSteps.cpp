/*
 * Moves run parameters and states between memory and a chain's files through the core library's
 * stream operators, so that tests can build, save and reopen a chain.
 */
#include "ChainSteps.h"

#include "MCParameters.h"
#include "Quorvane.h"
#include "Scratch.h"
#include "mystream.h"

std::unique_ptr<MCParameters> CreateChain(const std::string& dir, const std::string& chain,
                                          const std::string& initFile) {
  // The two are joined as they stand, so dir must end with a slash: "/tmp/x/" and "c" give
  // "/tmp/x/c".
  auto param = std::make_unique<MCParameters>(dir + chain);
  param->SetPath(dir);
  param->InitFromFile(initFile);
  param->Reset();
  return param;
}

void WriteParameterRecord(MCParameters& param, const std::string& file) {
  ocstream os(file);
  os << param;
  os.close();
}

void AppendSample(Quorvane& state, const std::string& file) {
  // APPEND keeps the samples already saved; each call adds one record and its own marker.
  ocstream os(file, APPEND);
  os << state;
  os.close();
}

std::unique_ptr<MCParameters> OpenChain(const std::string& dir, const std::string& chain,
                                        bool update) {
  auto param = std::make_unique<MCParameters>(dir + chain);
  param->SetPath(dir);
  icstream is(dir + chain, "param");
  is >> *param;
  is >> CLOSE;
  if (update) param->Update();
  return param;
}

std::string StateRecordBytes(Quorvane& state, const std::string& scratchFile) {
  {
    // The inner scope ends the stream before the file is read back, so no bytes are still
    // buffered.
    ocstream os(scratchFile);
    os << state;
  }  // closed by the destructor: no marker
  return ReadWholeFile(scratchFile);
}

Energies EnergiesOf(const Quorvane& state) {
  return {state.mLogPrior, state.mLogSampling, state.mLogPosterior};
}
