#ifndef PARAMETER_RECORD_H
#define PARAMETER_RECORD_H

// The run parameters of a saved chain, for the programs that read a chain
// after its run.

#include <memory>
#include <string>

class MCParameters;

// The parameters named `chainFiles` (the chain's folder and name together),
// read from <chainFiles>.param, with `path` as the folder of their files (by
// default the current folder, as for parameters made without one).
std::unique_ptr<MCParameters> ReadParameterRecord(const std::string& chainFiles, const std::string& path = "./");

#endif
