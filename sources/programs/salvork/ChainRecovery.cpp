#include "ChainRecovery.h"

#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <vector>

#include "ChainLock.h"
#include "DurableFile.h"
#include "Fatal.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "SafeFiles.h"
#include "mystream.h"

namespace {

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

// A recovered chain never takes the place of a chain: any file of the
// target name is refused.
void RefuseExistingTarget(const std::string& recname) {
  for (const char* extension : {"chain", "param", "run", "thermo", "size"}) {
    const std::string file = recname + "." + extension;
    struct stat st;
    if (::lstat(file.c_str(), &st) == 0)
      Fatal("ERROR: " + file + " exists; a recovered chain never replaces a chain: give another name with -o\n");
  }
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
    for (const std::string& in : inputs) {
      if (files::SameFile(output, in)) {
        Fatal("ERROR: the output " + output + " is a file of the input chain (" + in +
              "); give another name with -o\n");
      }
    }
    if (files::WhyNotReplaceable(output, {}) != "") Fatal("ERROR: " + output + " exists and is not a regular file\n");
  }
}

void RecoverChain(const std::string& path, const std::string& chain, const std::string& recname, int count) {
  const std::string sampleTarget = recname + ".chain";
  const std::string paramTarget = recname + ".param";
  // Held until the end: no other process makes or runs the target meanwhile.
  const ChainLock lock(recname);
  RefuseExistingTarget(recname);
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
  // the recovered sample file is a byte prefix of the original. A damaged record
  // ends the run before anything is renamed into place.
  const std::vector<std::string> inputs = {sampleFile, path + chain + ".param"};
  files::DurableFile samples(sampleTarget, inputs);
  std::ostream& out = samples.Stream();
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

  param->HowManySaved = count;
  param->currentState = std::move(state);
  files::DurableFile record(paramTarget, inputs);
  {
    ocstream os(record.Buffer());
    os << *param;
    os.close();
  }
  // The samples first: a parameter record never counts more than its sample file holds.
  for (files::DurableFile* file : {&samples, &record}) {
    if (!file->Commit()) Fatal("ERROR: cannot write " + file->Target() + ": " + file->Problem() + "\n");
  }
}
