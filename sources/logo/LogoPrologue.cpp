/*
 * Writes the fixed PostScript text that defines the procedures the page bodies call. Constant
 * blocks are joined with a few lines that depend on the page setting and the program name. When
 * the document is printed, startpage reads xcorner, ycorner and rotation, startline and endline
 * enclose a row of columns, numchar draws a letter, and shift goes one column on. startpage and
 * startline save graphics state that endpage and endline restore, so a body must pair them and
 * nest lines within pages.
 */
#include "LogoPrologue.h"

namespace {

// Everything before the %%Creator line.
const char* const kHeaderStart =
    "%!PS-Adobe-2.0 EPSF-2.0\n"
    "%%Title: vantorp 8.69\n";

// Everything after the %%Creator line up to the three page-setting parameters.
const char* const kHeaderEnd = R"PS(%%BoundingBox:    14    71   439   794
%%Pages: atend
%%DocumentFonts:
%%EndComments
/llx 14.2 def
/lly 70.9 def
/urx 439.4 def
/ury 793.7 def
% A logo is drawn line by line; a line is a row of columns one character wide, framed
% by a thin bar at each end. A column holds a stack of letters (sequence logos) or one
% letter of a profile (distribution logos); a letter's height carries its meaning.
% Lengths are in points; cm converts centimetres.

/cmfactor 72 2.54 div def
/cm { cmfactor mul } bind def

% Origin and turn of the logo frame on the sheet.
)PS";

// The drawing parameters and procedures, the same in both page settings.
const char* const kProcedures = R"PS(
/charwidth 0.40878 cm def
/barheight 2.33333 cm def
/barwidth 0.02 cm def
/barbits 4 def
/barends true def
/linesperpage 8 def
/linemove 0.1 def
/numbering true def
/shrinking false def
/shrink 0.5 def
/knirhs 1 shrink sub 2 div def
/ShowEnds (-) def

/fontsize charwidth def
/FontForStringRegular { /Times-Bold findfont fontsize scalefont setfont } bind def
/FontForStringItalic { /Times-BoldItalic findfont fontsize scalefont setfont } bind def
/FontForLogo { /Helvetica-Bold findfont fontsize scalefont setfont } bind def
/FontForPrime { /Symbol findfont fontsize scalefont setfont } bind def
/FontForSymbol { /Symbol findfont fontsize scalefont setfont } bind def

/setthelinewidth { 1 setlinewidth } bind def
setthelinewidth

% Colours of the letters by chemical kind; other characters keep the current colour.
/LetterColours 24 dict def
LetterColours begin
  /N [1 0.5 0] def  /Q [1 0.5 0] def
  /K [0 1 0] def  /R [0 1 0] def  /H [0 1 0] def
  /D [1 0 0] def  /E [1 0 0] def
  /F [0 0.8 1] def  /Y [0 0.8 1] def  /W [0 0.8 1] def
  /L [0 0 1] def  /I [0 0 1] def  /M [0 0 1] def  /V [0 0 1] def
  /P [0 0 0] def  /C [0 0 0] def  /G [0 0 0] def
  /T [1 0 1] def  /S [1 0 1] def  /A [1 0 1] def
end

/setlettercolour {  % (c) -> -
  cvn dup LetterColours exch known
  { LetterColours exch get aload pop setrgbcolor } { pop } ifelse
} bind def

% Ink box of a character in the current font, left in lx ly ux uy.
/charparams {  % (c) -> -
  gsave
  newpath 0 0 moveto true charpath flattenpath pathbbox
  /uy exch def /ux exch def /ly exch def /lx exch def
  grestore
} bind def

% Draws a character so that its ink fills the box of the given size whose lower left
% corner is the origin; a negative height draws it upside down in the same box.
/boxshow {  % xsize ysize (c) -> -
  gsave
  /boxchar exch def /boxy exch def /boxx exch def
  boxy 0 lt { /boxy boxy neg def boxx boxy translate 180 rotate } if
  shrinking { boxx knirhs mul boxy knirhs mul translate shrink shrink scale } if
  boxchar charparams
  /xfactor 1 def /yfactor 1 def
  ux lx sub 0 ne { /xfactor boxx ux lx sub div def } if
  uy ly sub 0 ne { /yfactor boxy uy ly sub div def } if
  % I would look like a block at full width: keep its own width, centred.
  boxchar (I) eq { charwidth 2 div ux lx sub 2 div sub 0 translate /xfactor 1 def } if
  xfactor lx mul neg yfactor ly mul neg moveto
  xfactor yfactor scale
  boxchar show
  grestore
} bind def

% Draws a letter of the given height (cm) in the current column and moves up over it;
% a letter of one point or less is drawn but leaves the stack where it is.
/numchar {  % height (c) -> -
  /thechar exch def
  cm /charheight exch def
  gsave
  thechar setlettercolour
  charwidth charheight thechar boxshow
  grestore
  charheight abs 1 gt { 0 charheight abs translate } if
} bind def

/makebar {
  gsave
  newpath
  barwidth 2 div neg 0 moveto
  barwidth 0 rlineto 0 barheight rlineto barwidth neg 0 rlineto closepath fill
  grestore
} bind def

% The scale ticks are not drawn.
/maketic { } bind def

% No labels at the line ends while ShowEnds is (-).
/showleftend { } bind def
/showrightend { } bind def

/shift { charwidth 0 translate } bind def

% Writes a site number reading upwards under the current column, centred in it.
/makenumber {  % (s) -> -
  gsave
  shift
  90 rotate
  (0) charparams
  dup stringwidth pop neg
  charwidth uy ly sub sub 2 div
  moveto show
  grestore
} bind def

/startline {
  0 linemove barheight mul neg translate
  0 -15 translate
  gsave
  barends {
    maketic
    gsave barwidth 2 div neg 0 translate makebar grestore
  } if
  showleftend
} bind def

/endline {
  showrightend
  barends { gsave barwidth 2 div 0 translate makebar grestore } if
  grestore
} bind def

/startpage {
  /pagesave save def
  FontForStringRegular
  gsave
  xcorner ycorner translate
  rotation rotate
  0 linesperpage linemove mul barheight mul translate
  FontForLogo
} bind def

/endpage { grestore showpage pagesave restore } bind def

%%EndProlog
)PS";

}  // namespace

// Must be the first thing written to the stream, since the "%!PS" mark has to open the file. The
// body follows and ends with the page count, which the header's "%%Pages: atend" line puts off to
// the trailer.
void WriteLogoPrologue(std::ostream& os, LogoPage page, const std::string& programName) {
  const bool landscape = page == LogoPage::Landscape;
  os << kHeaderStart;
  // The line break at the end matters: the next block begins directly with %%BoundingBox, which
  // has to start its own line to count as a header comment.
  os << "%%Creator: " << programName << " (logo drawing of the quorvane suite)\n";
  // Has to precede the page setting, because it defines cm, which the corner lines below execute
  // as soon as they are read.
  os << kHeaderEnd;
  // In landscape the logo's upward direction points right on the sheet, so its successive lines
  // move left from here.
  os << (landscape ? "/xcorner 8.5 cm def\n" : "/xcorner 3.5 cm def\n");
  // Landscape columns run down the sheet: 50 columns of 0.40878 cm take about 20.4 cm, from 25 cm
  // to about 4.6 cm. In portrait this is the height from which startpage moves up another 8 x 0.1
  // x 2.33333 = 1.87 cm.
  os << (landscape ? "/ycorner 25 cm def\n" : "/ycorner 20 cm def\n");
  // A negative angle turns clockwise in PostScript. startpage rotates after moving to the corner,
  // so the corner stays in sheet coordinates.
  os << (landscape ? "/rotation -90 def\n" : "/rotation 0 def\n");
  // This block ends with %%EndProlog, so the page setting must be written before it to belong to
  // the prologue.
  os << kProcedures;
  if (!landscape) os << "\n";
}
