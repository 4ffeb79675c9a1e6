#ifndef TEXESCAPE_H
#define TEXESCAPE_H

#include <string>

// The text as TeX typesets it literally, for names written into LaTeX
// documents: the characters TeX takes as commands, groups, parameters or
// comments (\ { } $ & # ^ _ % ~) are replaced by their escaped forms; every
// other character is kept.
std::string TexEscaped(const std::string& text);

#endif
