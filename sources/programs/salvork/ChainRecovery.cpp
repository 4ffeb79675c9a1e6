#include "ChainRecovery.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <vector>

#include "Fatal.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "SafeFiles.h"
#include "mystream.h"

namespace {

// Temporary files of a recovery in progress: removed however the process ends,
// so a damaged record met half-way leaves no trace beside the target.
std::vector<std::string>& pendingTemporaries() {
  static std::vector<std::string> names;
  return names;
}

void removePendingTemporaries() {
  for (const std::string& name : pendingTemporaries()) ::unlink(name.c_str());
  pendingTemporaries().clear();
}

std::string newTemporaryBeside(const std::string& target) {
  static bool registered = false;
  if (!registered) {
    // The list exists before the handler is registered, so it is destroyed after it runs.
    pendingTemporaries();
    std::atexit(removePendingTemporaries);
    registered = true;
  }
  std::string name = files::MakeTempFileBeside(target);
  if (name.empty()) Fatal("ERROR: cannot create a temporary file beside " + target + "\n");
  pendingTemporaries().push_back(name);
  return name;
}

void commit(const std::string& temporary, const std::string& target) {
  if (!files::CommitTempFile(temporary, target)) Fatal("ERROR: cannot write " + target + "\n");
  auto& pending = pendingTemporaries();
  for (auto it = pending.begin(); it != pending.end(); ++it) {
    if (*it == temporary) {
      pending.erase(it);
      break;
    }
  }
}

long long fileSize(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// Bytes of the sample file beyond the records read so far (and their close marker).
long long bytesAfter(icstream& is, const std::string& name) {
  is.clear();
  long long position = static_cast<long long>(is.tellg());
  if (position < 0) return 0;
  if (is.peek() == 0xFF) position++;
  is.clear();
  long long size = fileSize(name);
  return size > position ? size - position : 0;
}

}  // namespace

std::unique_ptr<MCParameters> ReadChainParameters(const std::string& path, const std::string& chain) {
  const std::string name = path + chain;
  if (files::ExistsButNotRegular(name + ".param")) Fatal("ERROR: " + name + ".param is not a regular file\n");
  icstream is(name, "param");
  if (!is.is_open()) Fatal("ERROR: cannot open " + name + ".param\n");
  auto param = std::make_unique<MCParameters>(name);
  param->SetPath(path);
  is >> *param;
  is >> CLOSE;
  return param;
}

void CheckChain(const std::string& path, const std::string& chain) {
  std::unique_ptr<MCParameters> param = ReadChainParameters(path, chain);
  const int m = param->HowManySaved;
  Quorvane state(param.get());
  const std::string sampleFile = path + chain + ".chain";
  if (files::ExistsButNotRegular(sampleFile)) Fatal("ERROR: " + sampleFile + " is not a regular file\n");
  icstream is(path + chain, "chain");
  if (!is.is_open()) Fatal("ERROR: cannot open " + sampleFile + "\n");
  state.RecordFileName = sampleFile;
  std::cout << "expected size " << m << "\n";
  for (int i = 1; i <= m; i++) {
    is >> state;
    std::cout << "sample " << i << " / " << m << "\n";
    std::cout.flush();
  }
  if (long long extra = bytesAfter(is, sampleFile)) {
    std::cout << "note: " << extra << " bytes after the last counted sample are not part of the chain\n";
  }
  std::cout << "checking: " << chain << ".chain is ok\n";
  std::cout.flush();
}

void RefuseOutputOverInput(const std::string& path, const std::string& chain, const std::string& dataFileSpec,
                           const std::string& recname) {
  const std::string input = path + chain;
  // The alignment named in the record: absolute, or under the chain's directory.
  const std::string alignment = (!dataFileSpec.empty() && dataFileSpec[0] == '/') ? dataFileSpec : path + dataFileSpec;
  const std::vector<std::string> inputs = {input + ".param", input + ".chain", alignment};
  for (const std::string& output : {recname + ".chain", recname + ".param"}) {
    if (files::ExistsButNotRegular(output)) Fatal("ERROR: " + output + " exists and is not a regular file\n");
    for (const std::string& in : inputs) {
      if (files::SameFile(output, in)) {
        Fatal("ERROR: the output " + output + " is a file of the input chain (" + in +
              "); give another name with -o\n");
      }
    }
  }
}

void RecoverChain(const std::string& path, const std::string& chain, const std::string& recname, int count) {
  const std::string sampleTarget = recname + ".chain";
  const std::string paramTarget = recname + ".param";
  std::unique_ptr<MCParameters> param = ReadChainParameters(path, chain);
  param->Update();
  auto state = std::make_unique<Quorvane>(param.get());
  const std::string sampleFile = path + chain + ".chain";
  if (files::ExistsButNotRegular(sampleFile)) Fatal("ERROR: " + sampleFile + " is not a regular file\n");
  icstream is(path + chain, "chain");
  if (!is.is_open()) Fatal("ERROR: cannot open " + sampleFile + "\n");
  state->RecordFileName = sampleFile;

  // Each record is read whole into the state (which checks it), then its bytes
  // are copied as they stand with a close marker, as the runner appends a sample:
  // the recovered sample file is a byte prefix of the original.
  const std::string samples = newTemporaryBeside(sampleTarget);
  std::ofstream out(samples, std::ios::binary | std::ios::trunc);
  for (int i = 0; i < count; i++) {
    is.clear();
    const std::streamoff start = is.tellg();
    is >> *state;
    const std::streamoff end = is.tellg();
    std::string bytes(static_cast<std::size_t>(end - start), '\0');
    is.seekg(start);
    is.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
    if (!is || is.tellg() != end) Fatal("ERROR: cannot read " + sampleFile + " again\n");
    if (!bytes.empty() && static_cast<unsigned char>(bytes[0]) == 0xFF) bytes.erase(0, 1);  // the previous marker
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.put(static_cast<char>(0xFF));
  }
  out.close();
  if (!out) Fatal("ERROR: cannot write the recovered samples to " + samples + "\n");

  param->HowManySaved = count;
  param->currentState = std::move(state);
  const std::string record = newTemporaryBeside(paramTarget);
  {
    ocstream os(record);
    os << *param;
    os.close();
    if (!os) Fatal("ERROR: cannot write the recovered parameters to " + record + "\n");
  }
  // The samples first: a parameter record never counts more than its sample file holds.
  commit(samples, sampleTarget);
  commit(record, paramTarget);
}
