#ifndef DRAWING_TEX_TOOLS_H
#define DRAWING_TEX_TOOLS_H

// TeX and Ghostscript for the drawing tests, started without a shell in a
// given directory. The tests that need them skip, saying so, when a program is
// not installed.

#include <string>
#include <vector>

// True when `program` is found on PATH.
bool OnPath(const std::string& program);

struct ToolRun {
  int status = -1;     // exit status, -1 when it did not exit normally or could not start
  std::string output;  // standard output and error together
};

// Runs `argv` (argv[0] looked up on PATH) in `dir`, input from /dev/null.
ToolRun RunTool(const std::string& dir, const std::vector<std::string>& argv);

// The programs missing for the PostScript route (latex, dvips, ps2pdf), joined
// by blanks; empty when all are there.
std::string MissingTexTools();

struct TexBuild {
  bool ok = false;
  std::string log;  // what went wrong, for the failure message
  int pages = 0;    // pages of the PostScript file
};

// "<base>.tex" in dir through latex, dvips and ps2pdf (the route of documents
// that use PSTricks), giving "<base>.ps" and "<base>.pdf". A TeX error fails.
TexBuild CompileThroughDvips(const std::string& dir, const std::string& base);
// "<base>.tex" through pdflatex, giving "<base>.pdf".
TexBuild CompileWithPdflatex(const std::string& dir, const std::string& base);

// Renders the first page of a PostScript or PDF file to "<png>" with
// Ghostscript; returns the run (status 0 when it worked).
ToolRun RenderFirstPage(const std::string& dir, const std::string& file, const std::string& png);

#endif
