#ifndef LAUNCHER_TEST_FILES_H
#define LAUNCHER_TEST_FILES_H

// File helpers shared by the launcher's tests.

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// A fresh directory "/tmp/<prefix>-XXXXXX".
inline std::string tempDir(const std::string& prefix) {
  const std::string pattern = "/tmp/" + prefix + "-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
  return buffer.data();
}

// The whole content of a file, byte for byte ("" when it cannot be read).
inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A file of the launcher's test data.
inline std::string dataFile(const std::string& name) {
  return std::string(QUORV_TEST_DATA) + "launcher/" + name;
}

// A golden file of the launcher's test data, byte for byte.
inline std::string golden(const std::string& name) { return slurp(dataFile(name)); }

// A death-test pattern that matches the text literally.
inline std::string Literally(const std::string& text) {
  std::string pattern;
  for (char ch : text) {
    if (std::string(".[]()*+?{}|^$\\").find(ch) != std::string::npos) pattern += '\\';
    pattern += ch;
  }
  return pattern;
}

#endif
