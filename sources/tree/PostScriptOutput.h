#ifndef POSTSCRIPTOUTPUT_H
#define POSTSCRIPTOUTPUT_H

#include <iosfwd>
#include <string>

// Helpers of the PostScript tree output: a LaTeX document is written to
// "<target>.tex" and turned into "<target>.ps" by latex and dvips.

// Opens "<target>.tex" for writing and copies the LaTeX header into it. Ends the
// process with a message when the header cannot be read or the file not written.
void BeginLatexDocument(const std::string& target, std::ofstream& os);

// Closes the document file, checking that every write reached it.
void EndLatexDocument(const std::string& target, std::ofstream& os);

// Runs latex on "<target>.tex" and dvips on its result, writing "<target>.ps". Both
// programs are started without a shell, each file name as a single argument, in a
// fresh temporary directory that holds their output and auxiliary files and is
// removed afterwards. latex reads a copy of the document under a fixed plain name
// there, since it would take a backslash, brace or space of the target name as TeX
// text. Their exit statuses are not examined.
void MakePostScript(const std::string& target);

#endif
