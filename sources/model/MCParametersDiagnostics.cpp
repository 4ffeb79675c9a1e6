// Optional diagnostic files of a chain: the timings of the likelihood and of
// four breakpoint moves, and the running counts of breakpoint creations and
// deletions. The handles are null until opened; opening an already open set
// closes it first, and every write and close skips a null handle, so a
// program that reads a chain without opening them touches no file.

#include <fstream>
#include <memory>
#include <string>

#include "MCParameters.h"

namespace {

using Handle = std::unique_ptr<std::ofstream>;

void OpenFile(Handle& handle, const std::string& name, std::ios::openmode mode) {
  handle.reset();  // closes a file still open under this handle
  handle = std::make_unique<std::ofstream>(name, std::ios::out | mode);
}

void CloseFile(Handle& handle) {
  if (handle && handle->is_open()) handle->close();
}

// The five timing files and the six counter files, with their name suffixes.
struct Named {
  Handle MCParameters::*handle;
  const char* suffix;
};

const Named kChronoFiles[] = {
    {&MCParameters::os_pruningChrono, ".ChronoPruning"},
    {&MCParameters::os_BPcreateChrono, ".BPcreateChrono"},
    {&MCParameters::os_BPdeleteChrono, ".BPdeleteChrono"},
    {&MCParameters::os_BPAbscisseMoveChrono, ".BPAbscisseMoveChrono"},
    {&MCParameters::os_BPstationaryMoveChrono, ".BPstationaryMoveChrono"},
};

const Named kCounterFiles[] = {
    {&MCParameters::os_Ca, ".nbAcceptedCreateBP"},
    {&MCParameters::os_Cr, ".nbRefusedCreateBP"},
    {&MCParameters::os_Da, ".nbAcceptedDeleteBP"},
    {&MCParameters::os_Dr, ".nbRefusedDeleteBP"},
    {&MCParameters::os_CaDr_CrDa, ".ratioCreateDeleteBP"},
    {&MCParameters::os_tryCDRatio, ".ratioTryCreateTryDeleteBP"},
};

template <std::size_t N>
void OpenAll(MCParameters& p, const Named (&files)[N], std::ios::openmode mode) {
  for (const Named& f : files) OpenFile(p.*(f.handle), p.ChainName + f.suffix, mode);
}

template <std::size_t N>
void CloseAll(MCParameters& p, const Named (&files)[N]) {
  for (const Named& f : files) CloseFile(p.*(f.handle));
}

template <std::size_t N>
void DeleteAll(MCParameters& p, const Named (&files)[N]) {
  for (const Named& f : files) (p.*(f.handle)).reset();
}

}  // namespace

void MCParameters::openChronoFiles() { OpenAll(*this, kChronoFiles, std::ios::trunc); }

void MCParameters::reopenChronoFiles() {
  closeChronoFiles();
  OpenAll(*this, kChronoFiles, std::ios::app);
}

void MCParameters::closeChronoFiles() { CloseAll(*this, kChronoFiles); }

void MCParameters::deleteChronoFiles() { DeleteAll(*this, kChronoFiles); }

void MCParameters::openCheckBPcreateDeleteFiles() { OpenAll(*this, kCounterFiles, std::ios::trunc); }

void MCParameters::reopenCheckBPcreateDeleteFiles() {
  closeCheckBPcreateDeleteFiles();
  OpenAll(*this, kCounterFiles, std::ios::app);
}

void MCParameters::closeCheckBPcreateDeleteFiles() { CloseAll(*this, kCounterFiles); }

void MCParameters::deleteCheckBPcreateDeleteFiles() { DeleteAll(*this, kCounterFiles); }

void MCParameters::writeChronoLine(std::ofstream* os, Chrono& timer) {
  if (doChrono != 1 || ChainName == "noChainName") return;
  timer.Stop();
  ++timer;
  if (os == nullptr || !os->is_open()) return;
  *os << timer.GetCount() << " " << timer.GetTime() << " " << timer.GetTimePerCount() << "\n";
}

void MCParameters::writeCheckBPcreateDeleteLines() {
  if (doCheckBPcd != 1 || ChainName == "noChainName") return;
  // Sums and products in double: the counts grow for the whole chain and their
  // products would overflow an int.
  const double ca = nbAcceptedCreateBP;
  const double cr = nbRefusedCreateBP;
  const double da = nbAcceptedDeleteBP;
  const double dr = nbRefusedDeleteBP;
  const double createDelete = (cr * da == 0) ? 1000.0 : (ca * dr) / (cr * da);
  const double tryRatio = (da + dr == 0) ? 1000.0 : (ca + cr) / (da + dr);
  auto line = [](Handle& h, auto value) {
    if (h && h->is_open()) *h << value << "\n";
  };
  line(os_Ca, nbAcceptedCreateBP);
  line(os_Cr, nbRefusedCreateBP);
  line(os_Da, nbAcceptedDeleteBP);
  line(os_Dr, nbRefusedDeleteBP);
  line(os_CaDr_CrDa, createDelete);
  line(os_tryCDRatio, tryRatio);
}
