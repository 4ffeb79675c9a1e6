#ifndef MYSTREAM_H
#define MYSTREAM_H

// Text and binary file streams of the chain files.
//
// Text output (otstream) writes values separated by tabulators that are owed
// lazily: a value leaves a tabulator pending, which is written only when
// something else follows, so a line ends "...value<TAB><NEWLINE>" when closed
// with LINE. Doubles are cut toward zero to three decimals and then written
// with six significant digits.
//
// Binary streams (ocstream, icstream) write and read values as their bytes in
// the machine's order with no framing: int 4 bytes, double 8, float 4, char 1,
// a string as its characters and a zero byte. Only an explicit close (close()
// or CLOSE) appends the marker byte 0xFF; bytes read past the end are 0xFF.

#include <fstream>
#include <iostream>
#include <string>

#include "mystring.h"

enum FileMode : int { OVERWRITE = 0, APPEND = 4 };
enum StreamMode : int { tab_delimited = 0, space_filled = 1 };
enum Manipulator : int { FLUSH = 0, CLOSE = 1, TAB = 2, LINE = 3 };

const int default_precision = 8;
const int default_justification = 10;
const int MaxPrecision = 20;
const int MaxJustification = 20;

// Raised by the text output stream; `comment` holds the message with the
// signatures of the operations it passed through in front of it.
class StreamException {
 public:
  std::string comment;

  explicit StreamException(std::string c);
  StreamException(const StreamException& from) = default;

  void push(std::string c);
  void publish(std::ostream& os) const;
};

class otstream : public std::ofstream {
 public:
  char space;  // the pending separator: _tab when one is owed, _empty otherwise
  StreamMode format;
  int precision;      // significant digits of doubles in space_filled format
  int justification;  // field width in space_filled format

  // A file that cannot be opened is reported on standard error and raises
  // StreamException. APPEND appends; any other mode truncates.
  otstream(std::string name, FileMode mode = OVERWRITE);
  otstream(std::string name, std::string extension, FileMode mode = OVERWRITE);
  // Writes to `target` (a durable file's buffer) instead of a named file.
  explicit otstream(std::streambuf* target);

  otstream(const otstream&) = delete;
  otstream& operator=(const otstream&) = delete;

  void setprecision(int p);
  void setjustification(int j);
  void setformat(StreamMode m);
  void setformat(StreamMode m, int p, int j);

  // Closes without writing the pending separator.
  void close();

  // Write the owed separator, if any, and mark nothing as owed.
  void PayPendingSeparator();

 private:
  bool ownsFile = true;
  void Open(const std::string& filename, FileMode mode);
  void SetDefaults();
};

otstream& operator<<(otstream& os, int i);
otstream& operator<<(otstream& os, double d);
otstream& operator<<(otstream& os, float f);
otstream& operator<<(otstream& os, char c);
otstream& operator<<(otstream& os, const std::string& s);
otstream& operator<<(otstream& os, const char* s);
otstream& operator<<(otstream& os, Manipulator m);

// The text a tab_delimited otstream writes for a double: v cut toward zero to
// three decimals (in double precision), then six significant digits, never "-0".
std::string CutDoubleText(double v);

class itstream : public std::ifstream {
 public:
  // A file that cannot be opened is reported on standard error ("non existing
  // file : <name>") and an int 0 is thrown for the caller to handle.
  explicit itstream(std::string name);
  itstream(std::string name, std::string extension);

  itstream(const itstream&) = delete;
  itstream& operator=(const itstream&) = delete;

  // Skips to just past the next occurrence of c (blanks never match); returns
  // 1 when it was found, 0 at the end of input.
  int GoPastNext(char c);
  // The rest of the current line, without its newline.
  std::string ReadLine();
  // Skip up to and including the word w (exact), or to the end of input.
  void GoPastNextWord(std::string w);
  // Skip up to and including a whole line equal to l, or to the end of input.
  void GoPastNextLine(std::string l);
  // Skip blanks, tabulators and newlines; return the next character unread.
  char SkipSeparators();
  // 1 when only blanks, tabulators and newlines remain. Hides the standard
  // end-of-file test for the readers of init files. A stream left failed by a
  // mistyped value also gives 1 (nothing more can be read): readers that must
  // tell the two apart test fail() and std::ifstream::eof().
  int eof();

  // The name the stream was opened with, for messages about its content.
  const std::string& FileName() const { return fileName_; }

 private:
  void Open(const std::string& filename);
  std::string fileName_;
};

itstream& operator>>(itstream& is, int& i);
itstream& operator>>(itstream& is, double& d);
itstream& operator>>(itstream& is, float& f);
itstream& operator>>(itstream& is, std::string& s);
itstream& operator>>(itstream& is, char& c);

// Binary output. The stream does not check that the file opened.
class ocstream : public std::ofstream {
 public:
  ocstream(std::string name, FileMode mode = OVERWRITE);
  ocstream(std::string name, std::string extension, FileMode mode = OVERWRITE);
  // Writes to `target` (a durable file's buffer) instead of a named file.
  explicit ocstream(std::streambuf* target);

  ocstream(const ocstream&) = delete;
  ocstream& operator=(const ocstream&) = delete;

  // Writes the marker byte 0xFF, then closes (or flushes a given buffer). The
  // destructor closes without it. fail() afterwards tells whether any write or
  // the final flush failed.
  void close();

  ocstream& putarray(const int* array, int n);
  ocstream& putarray(const float* array, int n);
  ocstream& putarray(const double* array, int n);

 private:
  bool ownsFile = true;
};

ocstream& operator<<(ocstream& os, int i);
ocstream& operator<<(ocstream& os, double d);
ocstream& operator<<(ocstream& os, float f);
ocstream& operator<<(ocstream& os, char c);
ocstream& operator<<(ocstream& os, const std::string& s);
ocstream& operator<<(ocstream& os, const char* s);
ocstream& operator<<(ocstream& os, Manipulator m);

// Binary input. The stream does not check that the file opened; every byte
// that cannot be read is taken as 0xFF.
class icstream : public std::ifstream {
 public:
  explicit icstream(std::string name);
  icstream(std::string name, std::string extension);

  icstream(const icstream&) = delete;
  icstream& operator=(const icstream&) = delete;

  icstream& getarray(int* array, int n);
  icstream& getarray(float* array, int n);
  icstream& getarray(double* array, int n);

  // Reads size bytes into target, lowest address first; 0xFF past the end.
  void ReadBytes(void* target, std::size_t size);

  // The name the stream was opened with, for messages about its content.
  const std::string& FileName() const { return fileName_; }

 private:
  std::string fileName_;
};

icstream& operator>>(icstream& is, int& i);
icstream& operator>>(icstream& is, double& d);
icstream& operator>>(icstream& is, float& f);
icstream& operator>>(icstream& is, char& c);
icstream& operator>>(icstream& is, std::string& s);
icstream& operator>>(icstream& is, Manipulator m);

#endif
