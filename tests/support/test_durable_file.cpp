// The durable-write helper: what it refuses (without opening it), what a
// commit leaves, and that no failure, early exit or planted name can cost the
// old target or leave a temporary behind.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "DurableFile.h"
#include "Scratch.h"

namespace {

void Put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Get(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs `body` in a child; its exit status, or -1 when a signal ended it.
int InChild(const std::function<void()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(10);  // a hang ends the child instead of the test run
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DurableFile, RefusesWhatIsNotARegularFileOrIsAnInput) {
  ScratchDir dir;
  const std::string input = dir.File("input");
  Put(input, "the chain's samples");
  struct Case {
    const char* name;
    std::function<std::string()> plant;  // makes the target; returns it
    const char* why;
  };
  const std::vector<Case> cases = {
      {"link to an input", [&] { symlink(input.c_str(), dir.File("out").c_str()); return dir.File("out"); },
       "not a regular file"},
      {"link to nowhere", [&] { symlink(dir.File("none").c_str(), dir.File("out").c_str()); return dir.File("out"); },
       "not a regular file"},
      {"hard link to an input", [&] { link(input.c_str(), dir.File("out").c_str()); return dir.File("out"); },
       "is the input file"},
      {"the input itself", [&] { return input; }, "is the input file"},
      {"FIFO", [&] { mkfifo(dir.File("out").c_str(), 0644); return dir.File("out"); }, "not a regular file"},
      {"directory", [&] { mkdir(dir.File("out").c_str(), 0755); return dir.File("out"); }, "not a regular file"},
      {"device", [] { return std::string("/dev/null"); }, "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = c.plant();
    const std::vector<std::string> before = dir.Names();
    // In a child with a deadline: opening a FIFO would wait for a reader for ever.
    const int status = InChild([&] {
      files::DurableFile file(target, {input});
      file.Stream() << "new";
      const bool refused = !file.Commit() && file.Problem().find(c.why) != std::string::npos;
      _exit(refused ? 0 : 1);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(dir.Names(), before);
    EXPECT_EQ(Get(input), "the chain's samples");
    EXPECT_NE(files::WhyNotReplaceable(target, {input}), "");
    struct stat st;
    if (lstat(dir.File("out").c_str(), &st) == 0 && S_ISDIR(st.st_mode)) rmdir(dir.File("out").c_str());
    unlink(dir.File("out").c_str());
  }
}

TEST(DurableFile, CommitReplacesTheTargetKeepingItsModeAndLeavesNoTemporary) {
  ScratchDir dir;
  const std::string target = dir.File("out");
  Put(target, "old");
  chmod(target.c_str(), 0640);
  files::DurableFile file(target);
  file.Stream() << "new " << 42;
  EXPECT_EQ(Get(target), "old");  // nothing shows before the commit
  ASSERT_TRUE(file.Commit()) << file.Problem();
  EXPECT_EQ(Get(target), "new 42");
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"out"});
  // A new file gets what the umask allows, not the temporary's 0600.
  const mode_t mask = umask(022);
  EXPECT_EQ(files::ReplaceWhole(dir.File("fresh"), "x"), "");
  umask(mask);
  ASSERT_EQ(stat(dir.File("fresh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// A link planted where a fixed temporary name used to be is never followed.
TEST(DurableFile, LinksAtTheOldTemporaryNamesAreNotFollowed) {
  ScratchDir dir;
  const std::string victim = dir.File("alignment");
  Put(victim, "#NEXUS precious");
  for (const char* suffix : {".tmp", ".tmp-writing", ".tmpXXXXXX"})
    ASSERT_EQ(symlink(victim.c_str(), (dir.File("out") + suffix).c_str()), 0);
  EXPECT_EQ(files::ReplaceWhole(dir.File("out"), "written"), "");
  EXPECT_EQ(Get(dir.File("out")), "written");
  EXPECT_EQ(Get(victim), "#NEXUS precious");
}

// A failed write (the file-size limit here), a discard, and an exit half way
// all leave the old target whole and no temporary.
TEST(DurableFile, FailuresAndEarlyExitsLeaveTheOldTarget) {
  ScratchDir dir;
  const std::string target = dir.File("out");
  Put(target, "the previous output");
  const std::vector<std::pair<const char*, std::function<void()>>> endings = {
      {"write beyond the size limit",
       [&] {
         signal(SIGXFSZ, SIG_IGN);
         const rlimit limit{1000, 1000};
         setrlimit(RLIMIT_FSIZE, &limit);
         files::DurableFile file(target);
         file.Stream() << std::string(100000, 'x');
         _exit(!file.Commit() && !file.Problem().empty() ? 0 : 1);
       }},
      {"discarded",
       [&] {
         files::DurableFile file(target);
         file.Stream() << "half";
         file.Discard();
         _exit(file.Commit() ? 1 : 0);
       }},
      {"exit before the commit",
       [&] {
         files::DurableFile file(target);
         file.Stream() << "half";
         file.Stream().flush();
         std::exit(0);  // runs no destructor of `file`
       }},
  };
  for (const auto& ending : endings) {
    SCOPED_TRACE(ending.first);
    EXPECT_EQ(InChild(ending.second), 0);
    EXPECT_EQ(Get(target), "the previous output");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"out"});
  }
}

TEST(DurableFile, LeftTemporariesAreRemovedAndNothingElse) {
  ScratchDir dir;
  const std::string target = dir.File("c.param");
  for (const char* name : {"c.param.tmpAb12Cd", "c.param.tmp", "c.param.tmpAb12Cde", "c.run.tmpAb12Cd"})
    Put(dir.File(name), "x");
  symlink(dir.File("c.run.tmpAb12Cd").c_str(), dir.File("c.param.tmpLinkEd").c_str());
  files::RemoveLeftTemporaries(target);
  EXPECT_EQ(dir.Names(),
            (std::vector<std::string>{"c.param.tmp", "c.param.tmpAb12Cde", "c.param.tmpLinkEd", "c.run.tmpAb12Cd"}));
}

}  // namespace
