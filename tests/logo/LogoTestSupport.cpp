/*
 * Gives the logo tests a scratch directory, plain file access, a program launcher and Ghostscript
 * rendering. A test creates a TempDir, writes its input there and calls RunProgram, which starts
 * the child in that directory and collects its output through two files in it. Both rendering
 * functions go through RunProgram too and leave their images in the given directory, which the
 * TempDir's destructor deletes. RunProgram changes the working directory of the whole process for
 * a moment, so calls must not overlap. Most failures are recorded in the running test and a
 * default result is returned, so callers keep going.
 */
#include "LogoTestSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

extern char** environ;

namespace {

// lstat does not follow symbolic links, so a link to a directory is removed itself and its target
// is left alone. Names are collected and the directory closed before anything is deleted, and the
// children go first because rmdir needs an empty directory.
void RemoveTree(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return;
  if (S_ISDIR(info.st_mode)) {
    if (DIR* dir = opendir(path.c_str())) {
      std::vector<std::string> names;
      while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      closedir(dir);
      for (const std::string& name : names) RemoveTree(path + "/" + name);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

}  // namespace

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/logo-test-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so it needs a writable, null-terminated buffer. If it
  // fails, dir stays empty and the destructor removes nothing.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed";
    return;
  }
  dir = buffer.data();
}

TempDir::~TempDir() {
  if (!dir.empty()) RemoveTree(dir);
}

// Replaces an existing file. The assertion leaves only this function, so the calling test
// continues after a failed write.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool FileExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& workDir) {
  RunResult result;
  // The child opens these paths after the change of directory, so workDir must be absolute.
  const std::string outFile = workDir + "/.run.out";
  const std::string errFile = workDir + "/.run.err";

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);

  std::vector<std::string> words;
  words.push_back(program);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer into words, which must therefore be complete before this loop and stay
  // unchanged until the spawn.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  // The child starts in workDir: change there around the spawn (tests run one at a time
  // within this executable).
  const int here = open(".", O_RDONLY | O_DIRECTORY);
  pid_t pid = -1;
  // Stays -1 when chdir fails, so that case is reported below like a failed start.
  int spawned = -1;
  if (chdir(workDir.c_str()) == 0) {
    spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    if (fchdir(here) != 0) ADD_FAILURE() << "cannot return to the test directory";
  }
  close(here);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << program;
    return result;
  }
  int status = 0;
  // Output goes to files, not pipes, so the child cannot block on a full pipe while this waits.
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadText(outFile);
  result.err = ReadText(errFile);
  unlink(outFile.c_str());
  unlink(errFile.c_str());
  return result;
}

std::string PageBody(const std::string& document) {
  const std::string mark = "%%EndProlog\n";
  const std::size_t at = document.find(mark);
  // A marker text that makes a comparison fail readably.
  if (at == std::string::npos) return "<no end of prologue>";
  return document.substr(at + mark.size());
}

int RenderedPageCount(const std::string& psFile, const std::string& outDir) {
  const RunResult run = RunProgram(
      "gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-r36", "-sDEVICE=png16m",
             "-o", outDir + "/page%d.png", psFile},
      outDir);
  EXPECT_EQ(run.status, 0) << "Ghostscript failed on " << psFile << ":\n" << run.out << run.err;
  EXPECT_EQ(run.out.find("Error"), std::string::npos) << run.out;
  EXPECT_EQ(run.err.find("Error"), std::string::npos) << run.err;
  // Ghostscript numbers the files from 1. Counting stops at the first gap, so outDir must hold no
  // pages from an earlier rendering.
  int pages = 0;
  while (FileExists(outDir + "/page" + std::to_string(pages + 1) + ".png")) ++pages;
  return pages;
}

Raster RenderFirstPage(const std::string& psFile, const std::string& outDir) {
  Raster raster;
  const std::string ppm = outDir + "/first.ppm";
  const RunResult run =
      RunProgram("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-r72", "-g612x792",
                        "-dFirstPage=1", "-dLastPage=1", "-sDEVICE=ppmraw", "-o", ppm, psFile},
                 outDir);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  const std::string data = ReadText(ppm);
  // Header: "P6", width, height, maximum value, each a word; "#" lines are comments.
  std::size_t pos = 0;
  std::vector<std::string> fields;
  // Reads whole lines until four words are found, leaving pos just after the newline that follows
  // the maximum value, where the pixel bytes begin.
  while (fields.size() < 4 && pos < data.size()) {
    const std::size_t end = data.find('\n', pos);
    if (end == std::string::npos) break;
    const std::string line = data.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line[0] == '#') continue;
    std::istringstream words(line);
    std::string word;
    while (words >> word) fields.push_back(word);
  }
  if (fields.size() < 4 || fields[0] != "P6") {
    ADD_FAILURE() << "not a binary PPM: " << ppm;
    return raster;
  }
  raster.width = std::stoi(fields[1]);
  raster.height = std::stoi(fields[2]);
  raster.rgb.assign(data.begin() + pos, data.end());
  // Three bytes a pixel: 3 * 612 * 792 = 1454112. On a mismatch the raster is emptied, so Pixel is
  // not used beyond the data.
  if (raster.rgb.size() != static_cast<std::size_t>(3 * raster.width * raster.height)) {
    ADD_FAILURE() << "PPM of the wrong size: " << ppm;
    raster = Raster();
  }
  return raster;
}
