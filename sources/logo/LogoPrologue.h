#ifndef LOGO_PROLOGUE_H
#define LOGO_PROLOGUE_H

#include <ostream>
#include <string>

// The two page settings of the logo drawings: the sequence logos lie sideways on the
// sheet, the distribution logos stand upright. They differ only in where the logo frame
// starts, how it is turned, and one empty line after the prologue.
enum class LogoPage { Landscape, Portrait };

// Writes the fixed PostScript prologue (header comments, drawing parameters and the
// procedures startpage, endpage, startline, endline, shift, numchar and makenumber that
// the page bodies call). `programName` goes into the %%Creator line only.
void WriteLogoPrologue(std::ostream& os, LogoPage page, const std::string& programName);

#endif
