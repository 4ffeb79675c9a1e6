#ifndef LOGO_INPUT_READER_H
#define LOGO_INPUT_READER_H

#include <fstream>
#include <string>

// Reads a logo input file as whitespace-separated words (line breaks carry no meaning).
// Every read names what it expects, so that a missing, cut or mistyped value ends the
// program with a message naming the file, the item and why it is refused (status 1).
class LogoInputReader {
 public:
  explicit LogoInputReader(const std::string& path);

  // A whole number, 0 or more, that fits an int.
  int ReadCount(const std::string& what);
  // A finite real number.
  double ReadReal(const std::string& what);
  // A finite real number from `low` to `high`; values beyond by no more than rounding
  // (1e-6) are taken as they are.
  double ReadRealWithin(const std::string& what, double low, double high);
  // Any word.
  std::string ReadWord(const std::string& what);

  const std::string& Path() const { return path; }

 private:
  std::string NextWord(const std::string& what);
  [[noreturn]] void Refuse(const std::string& what, const std::string& word,
                           const std::string& why) const;

  std::string path;
  std::ifstream in;
};

#endif
