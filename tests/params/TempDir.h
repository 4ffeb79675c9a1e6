/*
 * Ties a scratch directory to the lifetime of an object: the constructor creates it, and the
 * destructor unlinks the names that List returns and then removes the directory. The helpers take
 * bare file names and go through File to prefix the directory, so Write, Read and Exists agree on
 * the location. Copying is disabled because two owners would both delete the same directory.
 */
#ifndef PARAMS_TEST_TEMPDIR_H
#define PARAMS_TEST_TEMPDIR_H

// A fresh directory under /tmp for one test, removed with what it holds.

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class TempDir {
 public:
  TempDir() {
    // A writable array, not a pointer to a literal, because mkdtemp replaces the X characters in
    // place.
    char pattern[] = "/tmp/quorv-params-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) std::abort();
    path_ = made;
  }
  ~TempDir() {
    // rmdir only removes an empty directory, so the entries go first.
    for (const std::string& name : List()) unlink((path_ + "/" + name).c_str());
    rmdir(path_.c_str());
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory, ending in "/" as the run parameters' Path does.
  std::string Path() const { return path_ + "/"; }
  std::string File(const std::string& name) const { return Path() + name; }

  void Write(const std::string& name, const std::string& text) const {
    std::ofstream os(File(name), std::ios::binary);
    os << text;
  }

  // A file that cannot be opened reads as an empty string; Exists tells it from an empty file.
  std::string Read(const std::string& name) const {
    std::ifstream is(File(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(is), std::istreambuf_iterator<char>());
  }

  bool Exists(const std::string& name) const { return access(File(name).c_str(), F_OK) == 0; }

  std::vector<std::string> List() const {
    std::vector<std::string> names;
    DIR* dir = opendir(path_.c_str());
    if (dir == nullptr) return names;
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    return names;
  }

 private:
  std::string path_;
};

#endif
