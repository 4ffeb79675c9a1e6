/*
 * Makes a uniquely named directory when a TempDir is constructed and deletes it in the destructor,
 * so a test's files live exactly as long as that object. File() builds paths inside it, and the
 * two free functions read or write a whole file as raw bytes.
 */
#ifndef SUPPORT_TEST_TEMPDIR_H
#define SUPPORT_TEST_TEMPDIR_H

// A fresh directory under /tmp for one test, removed with its files afterwards.

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/quorv_support_XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    if (DIR* dir = opendir(path_.c_str())) {
      while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        // Empties one level only: unlink does not remove a subdirectory, and rmdir would then fail
        // and leave the tree behind.
        if (name != "." && name != "..") unlink((path_ + "/" + name).c_str());
      }
      closedir(dir);
    }
    rmdir(path_.c_str());
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A file that cannot be opened yields an empty string, the same as an empty file.
inline std::string ReadWholeFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteWholeFile(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary);
  out << bytes;
}

#endif
