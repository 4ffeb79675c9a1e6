/*
 * Writes and reads files as text (otstream, itstream) or raw bytes (ocstream, icstream) on top of
 * the standard file streams. Text output in tab_delimited format remembers in space the separator
 * owed after a number or string and writes it just before the next item; space_filled output pads
 * numbers to a width instead. Binary data carries no types or counts, so a reader must ask for the
 * same types in the order they were written.
 */
#include "mystream.h"

#include <cmath>
#include <iomanip>
#include <sstream>

// ---------------------------------------------------------------------------
// StreamException

StreamException::StreamException(std::string c) : comment(c + "\n") {}

// Puts the caller's name in front, so the outermost call reads first: a precision of 0 given to
// the three-argument setformat yields setformat, then setprecision, then the range message, each
// on its own line.
void StreamException::push(std::string c) { comment = c + "\n\t" + comment; }

void StreamException::publish(std::ostream& os) const { os << comment << '\n'; }

// ---------------------------------------------------------------------------
// otstream

otstream::otstream(std::string name, FileMode mode) { Open(name, mode); }

otstream::otstream(std::string name, std::string extension, FileMode mode) {
  Open(name + "." + extension, mode);
}

void otstream::Open(const std::string& filename, FileMode mode) {
  std::ofstream::open(filename, mode == APPEND ? std::ios::out | std::ios::app
                                               : std::ios::out | std::ios::trunc);
  if (!is_open()) {
    std::cerr << "cannot read-open " << filename << '\n';
    throw StreamException("cannot open otstream : " + filename);
  }
  SetDefaults();
}

otstream::otstream(std::streambuf* target) : ownsFile(false) {
  std::ios::rdbuf(target);
  SetDefaults();
}

void otstream::close() {
  // Without a file of its own, closing would fail on the unopened file buffer and set failbit, so
  // a borrowed target is only flushed.
  if (ownsFile) {
    std::ofstream::close();
  } else {
    flush();
  }
}

void otstream::SetDefaults() {
  space = _empty;
  format = tab_delimited;
  precision = default_precision;
  justification = default_justification;
}

void otstream::setprecision(int p) {
  try {
    if (p < 1 || p > MaxPrecision) throw StreamException("out of range precision: ");
    precision = p;
  } catch (StreamException& e) {
    e.push("otstream::setprecision()");
    throw;
  }
}

void otstream::setjustification(int j) {
  try {
    if (j < 1 || j > MaxJustification) throw StreamException("out of range justification: ");
    justification = j;
  } catch (StreamException& e) {
    e.push("otstream::setjustification()");
    throw;
  }
}

void otstream::setformat(StreamMode m) {
  format = m;
  justification = default_justification;
  precision = default_precision;
}

void otstream::setformat(StreamMode m, int p, int j) {
  try {
    if (m != space_filled) throw StreamException("stream mode argument should be space_filled");
    format = m;
    setjustification(j);
    setprecision(p);
  } catch (StreamException& e) {
    e.push("otstream::setformat()");
    throw;
  }
}

void otstream::PayPendingSeparator() {
  if (space != _empty) {
    std::ofstream::put(space);
    space = _empty;
  }
}

std::string CutDoubleText(double v) {
  // Cut in double precision: the product is formed first, so 1.005 (stored a
  // little below) becomes 1.004. Adding 0 turns a cut -0 into +0. From 2^52 on
  // every double is a whole number, so nothing is cut (and 1000 v cannot
  // overflow).
  const double wholeFrom = 4503599627370496.0;  // 2^52
  // 2.71828 becomes 2718.28, is cut to 2718 and gives 2.718. A NaN fails the comparison and passes
  // through the arithmetic as NaN.
  double cut = std::fabs(v) >= wholeFrom ? v : std::trunc(1000.0 * v) / 1000.0 + 0.0;
  std::ostringstream text;
  // The six digits can round again after the cut: 1234.5678 is cut to 1234.567 and printed as
  // 1234.57.
  text << cut;  // general format, six significant digits
  return text.str();
}

namespace {

// The cast selects the standard operators; without it, writing an int or double here would call
// the otstream overload again and recurse without end.
std::ostream& Base(otstream& os) { return static_cast<std::ostream&>(os); }

// Writes a number: in tab_delimited format after the owed separator and with
// a separator owed afterwards; in space_filled format right-aligned.
template <typename Writer>
otstream& WriteNumber(otstream& os, Writer write) {
  if (os.format == space_filled) {
    Base(os) << std::setw(os.justification);
    write();
  } else {
    os.PayPendingSeparator();
    write();
    os.space = _tab;
  }
  return os;
}

}  // namespace

otstream& operator<<(otstream& os, int i) {
  try {
    return WriteNumber(os, [&] { Base(os) << i; });
  } catch (StreamException& e) {
    e.push("otstream& operator<<(otstream&, int)");
    throw;
  }
}

otstream& operator<<(otstream& os, double d) {
  try {
    if (os.format == space_filled) {
      // The qualified name reaches the standard stream's precision, which the member of the same
      // name hides. The old value is put back so that the setting affects this number alone.
      std::streamsize old = os.std::ofstream::precision(os.precision);
      WriteNumber(os, [&] { Base(os) << d; });
      os.std::ofstream::precision(old);
      return os;
    }
    return WriteNumber(os, [&] { Base(os) << CutDoubleText(d); });
  } catch (StreamException& e) {
    e.push("otstream& operator<<(otstream&, double)");
    throw;
  }
}

// Widening keeps the float's own error, which the cut in tab_delimited format can expose: 0.7f is
// about 0.69999999 as a double and prints as 0.699.
otstream& operator<<(otstream& os, float f) { return os << static_cast<double>(f); }

otstream& operator<<(otstream& os, char c) {
  try {
    // Pays the owed separator but owes none afterwards, so 5, 'x', 7 comes out as 5, separator,
    // x7.
    if (os.format != space_filled) os.PayPendingSeparator();
    os.std::ofstream::put(c);
    return os;
  } catch (StreamException& e) {
    e.push("otstream& operator<<(otstream&, char)");
    throw;
  }
}

otstream& operator<<(otstream& os, const std::string& s) {
  try {
    if (os.format == space_filled) {
      Base(os) << s;
    } else {
      os.PayPendingSeparator();
      Base(os) << s;
      os.space = _tab;
    }
    return os;
  } catch (StreamException& e) {
    e.push("otstream& operator<<(otstream&, string)");
    throw;
  }
}

otstream& operator<<(otstream& os, const char* s) { return os << std::string(s); }

otstream& operator<<(otstream& os, Manipulator m) {
  try {
    // Every manipulator pays first in tab_delimited format: a LINE after a number therefore leaves
    // a separator at the end of the line, and CLOSE writes it before the file is shut.
    if (os.format != space_filled) os.PayPendingSeparator();
    switch (m) {
      case FLUSH:
        os.flush();
        break;
      case CLOSE:
        os.close();
        break;
      case TAB:
        if (os.format == space_filled) {
          Base(os) << std::string(os.justification, ' ');
        } else {
          os.std::ofstream::put(_tab);
        }
        break;
      case LINE:
        os.std::ofstream::put(_line);
        break;
    }
    return os;
  } catch (StreamException& e) {
    e.push("otstream& operator<<(otstream&, Manipulator)");
    throw;
  }
}

// ---------------------------------------------------------------------------
// itstream

itstream::itstream(std::string name) { Open(name); }

itstream::itstream(std::string name, std::string extension) { Open(name + "." + extension); }

void itstream::Open(const std::string& filename) {
  fileName_ = filename;
  std::ifstream::open(filename, std::ios::in);
  if (!is_open()) {
    std::cerr << "non existing file : " << filename << '\n';
    // The failure leaves as the int 0, which a handler for StreamException does not catch.
    throw 0;
  }
}

// Extraction skips white space by default, so a blank or newline given as c is not found. Returns
// 1 when c was consumed and 0 when the input ran out first.
int itstream::GoPastNext(char c) {
  if (std::ifstream::eof()) return 0;
  char read;
  while (static_cast<std::istream&>(*this) >> read) {
    if (read == c) break;
  }
  return std::ifstream::eof() ? 0 : 1;
}

// The newline is consumed but not returned. A blank line and the end of input both give an empty
// string, so only the stream state tells them apart.
std::string itstream::ReadLine() {
  std::string line;
  char c;
  while (get(c)) {
    if (c == '\n') break;
    line += c;
  }
  return line;
}

void itstream::GoPastNextWord(std::string w) {
  std::string word;
  while (static_cast<std::istream&>(*this) >> word) {
    if (word == w) return;
  }
}

void itstream::GoPastNextLine(std::string l) {
  while (good()) {
    if (ReadLine() == l) return;
  }
}

char itstream::SkipSeparators() {
  int c = peek();
  while (c == ' ' || c == '\t' || c == '\n') {
    get();
    c = peek();
  }
  return static_cast<char>(c);
}

// Consumes trailing blanks first, so a loop reading "1 2\n" sees the end right after 2; the
// standard eof() would report it only once a read had met it.
int itstream::eof() {
  SkipSeparators();
  return peek() == std::char_traits<char>::eof() ? 1 : 0;
}

itstream& operator>>(itstream& is, int& i) {
  static_cast<std::istream&>(is) >> i;
  return is;
}

itstream& operator>>(itstream& is, double& d) {
  static_cast<std::istream&>(is) >> d;
  return is;
}

itstream& operator>>(itstream& is, float& f) {
  static_cast<std::istream&>(is) >> f;
  return is;
}

itstream& operator>>(itstream& is, std::string& s) {
  static_cast<std::istream&>(is) >> s;
  return is;
}

itstream& operator>>(itstream& is, char& c) {
  static_cast<std::istream&>(is) >> c;
  return is;
}

// ---------------------------------------------------------------------------
// ocstream

namespace {

std::ios::openmode BinaryWriteMode(FileMode mode) {
  return std::ios::out | std::ios::binary | (mode == APPEND ? std::ios::app : std::ios::trunc);
}

const char CloseMarker = static_cast<char>(0xFF);

template <typename T>
ocstream& PutBytes(ocstream& os, const T* values, int n) {
  // Copies the in-memory form, so size and byte order are the host's: three 8-byte doubles take 24
  // bytes. A count of zero or less writes nothing.
  if (n > 0) os.write(reinterpret_cast<const char*>(values), sizeof(T) * static_cast<std::size_t>(n));
  return os;
}

}  // namespace

ocstream::ocstream(std::string name, FileMode mode) { open(name, BinaryWriteMode(mode)); }

ocstream::ocstream(std::string name, std::string extension, FileMode mode) {
  open(name + "." + extension, BinaryWriteMode(mode));
}

ocstream::ocstream(std::streambuf* target) : ownsFile(false) { std::ios::rdbuf(target); }

void ocstream::close() {
  put(CloseMarker);
  if (ownsFile) {
    std::ofstream::close();
  } else {
    flush();
  }
}

ocstream& ocstream::putarray(const int* array, int n) { return PutBytes(*this, array, n); }
ocstream& ocstream::putarray(const float* array, int n) { return PutBytes(*this, array, n); }
ocstream& ocstream::putarray(const double* array, int n) { return PutBytes(*this, array, n); }

ocstream& operator<<(ocstream& os, int i) { return PutBytes(os, &i, 1); }
ocstream& operator<<(ocstream& os, double d) { return PutBytes(os, &d, 1); }
ocstream& operator<<(ocstream& os, float f) { return PutBytes(os, &f, 1); }
ocstream& operator<<(ocstream& os, char c) { return PutBytes(os, &c, 1); }

ocstream& operator<<(ocstream& os, const std::string& s) {
  os.write(s.data(), static_cast<std::streamsize>(s.size()));
  // The terminating zero is what the reader stops at: "abc" takes four bytes, and a string with a
  // zero inside is read back only up to it.
  os.put('\0');
  return os;
}

ocstream& operator<<(ocstream& os, const char* s) { return os << std::string(s); }

ocstream& operator<<(ocstream& os, Manipulator m) {
  if (m == FLUSH) os.flush();
  if (m == CLOSE) os.close();
  return os;
}

// ---------------------------------------------------------------------------
// icstream

icstream::icstream(std::string name) : fileName_(name) { open(name, std::ios::in | std::ios::binary); }

icstream::icstream(std::string name, std::string extension) : fileName_(name + "." + extension) {
  // A failed open does not throw; ReadBytes then finds the stream not good and fills its target
  // with 0xFF.
  open(fileName_, std::ios::in | std::ios::binary);
}

// Fills the whole target even on short input: with two bytes left, a 4-byte int gets those two and
// then two of 0xFF. With nothing left, such an int reads as -1 and an IEEE double as NaN.
void icstream::ReadBytes(void* target, std::size_t size) {
  unsigned char* bytes = static_cast<unsigned char*>(target);
  std::size_t got = 0;
  if (size > 0 && good()) {
    read(reinterpret_cast<char*>(bytes), static_cast<std::streamsize>(size));
    got = static_cast<std::size_t>(gcount());
  }
  // Whatever could not be read is the end-of-input value cut to a byte.
  for (std::size_t k = got; k < size; k++) bytes[k] = 0xFF;
}

icstream& icstream::getarray(int* array, int n) {
  if (n > 0) ReadBytes(array, sizeof(int) * static_cast<std::size_t>(n));
  return *this;
}

icstream& icstream::getarray(float* array, int n) {
  if (n > 0) ReadBytes(array, sizeof(float) * static_cast<std::size_t>(n));
  return *this;
}

icstream& icstream::getarray(double* array, int n) {
  if (n > 0) ReadBytes(array, sizeof(double) * static_cast<std::size_t>(n));
  return *this;
}

icstream& operator>>(icstream& is, int& i) {
  is.ReadBytes(&i, sizeof i);
  return is;
}

icstream& operator>>(icstream& is, double& d) {
  is.ReadBytes(&d, sizeof d);
  return is;
}

icstream& operator>>(icstream& is, float& f) {
  is.ReadBytes(&f, sizeof f);
  return is;
}

icstream& operator>>(icstream& is, char& c) {
  is.ReadBytes(&c, 1);
  return is;
}

icstream& operator>>(icstream& is, std::string& s) {
  std::string result;
  int c;
  // Keeping c as an int separates a 0xFF byte, which arrives as 255, from the end of input. Either
  // a zero or the end finishes the string.
  while ((c = is.get()) != std::char_traits<char>::eof() && c != 0) {
    result += static_cast<char>(c);
  }
  s = result;
  return is;
}

icstream& operator>>(icstream& is, Manipulator m) {
  if (m == CLOSE) is.close();
  return is;
}
