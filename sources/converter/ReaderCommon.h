#ifndef READERCOMMON_H
#define READERCOMMON_H

#include <fstream>
#include <string>
#include <vector>

// Opens an input alignment; false when it cannot be opened or is a directory.
bool openAlignmentFile(const std::string& fileName, std::ifstream& in);

// Reads one line without its line end; a carriage return before the line feed (the line
// end of other systems) belongs to the line end, not to the line.
bool readLine(std::istream& in, std::string& line);

// The next line of a Nexus matrix that holds something, from its first word: blank lines
// and bracketed comments (which may run over several lines) are skipped. Adds every line
// read to lineNumber; false at the end of the file.
bool readMatrixLine(std::istream& in, std::string& line, long long& lineNumber);

// False, with a message on standard error naming where, when `text` holds a NUL byte: such
// a byte is no character of an alignment and would vanish or cut the text when written.
bool freeOfNul(const std::string& text, const std::string& where);

// False, with a message on standard error, when two sequences have the same name: the
// sequences could no longer be told apart, and the suite refuses to read such a file back.
bool namesAreDistinct(const std::vector<std::string>& names);

// Makes the rows and names the alignment of the run; every row must already hold nbSite
// cells.
void storeAlignment(std::vector<std::string>& names, std::vector<std::string>& rows, int nbSite);

#endif
