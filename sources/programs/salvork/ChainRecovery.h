#ifndef CHAIN_RECOVERY_H
#define CHAIN_RECOVERY_H

// The two passes of the chain recovery program. Both only read the input chain.

#include <memory>
#include <string>

class MCParameters;

// Reads "<path><chain>.param" into new run parameters named "<path><chain>"
// (the alignment named in the record is read again).
std::unique_ptr<MCParameters> ReadChainParameters(const std::string& path, const std::string& chain);

// Reads every counted record of the sample file, printing a line for each;
// reports bytes after the last counted record without failing.
void CheckChain(const std::string& path, const std::string& chain);

// Copies the first `count` records into "<recname>.chain" and writes
// "<recname>.param" counting them, both put in place only once whole. A target
// chain that exists (any of its files) or whose lock is held is refused.
void RecoverChain(const std::string& path, const std::string& chain, const std::string& recname, int count);

// Refuses (status 1) an output that would overwrite a file of the input chain
// (its parameter record, sample file, or the alignment the record names).
void RefuseOutputOverInput(const std::string& path, const std::string& chain, const std::string& dataFileSpec,
                           const std::string& recname);

#endif
