#ifndef POSTSCRIPT_TEXT_H
#define POSTSCRIPT_TEXT_H

#include <string>

// Text made safe for the inside of a PostScript string "( ... )": the backslash and both
// parentheses get a backslash in front, so that any label prints as read.
std::string PostScriptEscaped(const std::string& text);

#endif
