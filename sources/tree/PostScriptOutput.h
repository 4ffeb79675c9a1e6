#ifndef POSTSCRIPTOUTPUT_H
#define POSTSCRIPTOUTPUT_H

#include <memory>
#include <string>

#include "DurableFile.h"

// Helpers of the PostScript tree output: a LaTeX document is written to
// "<target>.tex" and turned into "<target>.ps" by latex and dvips.

// Begins "<target>.tex" (a durable file, put in place by EndLatexDocument) with
// the LaTeX header. Ends the process with a message when the header cannot be
// read or the file not made.
std::unique_ptr<files::DurableFile> BeginLatexDocument(const std::string& target);

// Puts the document in place, checking that every write reached it.
void EndLatexDocument(files::DurableFile& document);

// Runs latex on "<target>.tex" and dvips on its result, writing "<target>.ps". Both
// programs are started without a shell, each file name as a single argument, in a
// fresh temporary directory that holds their output and auxiliary files and is
// removed afterwards. latex reads a copy of the document under a fixed plain name
// there, since it would take a backslash, brace or space of the target name as TeX
// text. Their exit statuses are not examined.
void MakePostScript(const std::string& target);

#endif
