/*
 * Replaces a file by writing the new content to a temporary beside it and renaming that over the
 * target. Bytes go from an output stream through a checking buffer to the descriptor; the commit
 * then drains, sets the mode, syncs, closes, checks the target again, renames and syncs the
 * directory, in that order. A failure before the rename removes the temporary, and the first
 * reason met is the one kept. Live temporaries also stand in a process-wide list, which an exit
 * handler works through when the run ends by exit().
 */
#include "DurableFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <streambuf>

#include "Fatal.h"

namespace files {

namespace {

const char* const TemporarySuffix = ".tmp";

std::string Why(int error) { return std::strerror(error); }

// Loops because write may take fewer bytes than asked: if 60 of 100 are taken, the next call
// starts at offset 60 with 40 left. An interrupted call is repeated. A return of 0 sets no errno,
// so it is reported as EIO instead of being retried without end.
bool WriteAll(int fd, const char* data, std::size_t size, int& error) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n == 0 ? EIO : errno;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// EINVAL and EROFS come from descriptors that cannot be synced, and count as done. For any other
// error the result is false with errno still set.
bool SyncDescriptor(int fd) {
  int result;
  do {
    result = ::fsync(fd);
  } while (result != 0 && errno == EINTR);
  return result == 0 || errno == EINVAL || errno == EROFS;
}

// Temporaries not yet committed or discarded, with the process that made each.
// A program that ends through exit() on an error found half way (a damaged
// input) runs no destructors of its local objects: these are removed at exit
// instead, so no trace is left. A forked child that exits leaves its parent's.
struct LiveTemporary {
  std::string name;
  pid_t owner;
};

std::vector<LiveTemporary>& LiveTemporaries() {
  static std::vector<LiveTemporary> live;
  return live;
}

void RemoveLiveTemporaries() {
  for (const LiveTemporary& t : LiveTemporaries()) {
    if (t.owner == ::getpid()) ::unlink(t.name.c_str());
  }
  LiveTemporaries().clear();
}

void Register(const std::string& temporary) {
  // The initialiser of a local static runs once, so the handler is registered with the first
  // temporary and not again.
  static const bool registered = [] {
    LiveTemporaries();  // built before the handler is registered, so destroyed after it runs
    return std::atexit(RemoveLiveTemporaries) == 0;
  }();
  (void)registered;
  LiveTemporaries().push_back({temporary, ::getpid()});
}

// Called once the name is renamed away or unlinked. An entry left in the list would make the exit
// handler unlink that name later, whatever file then bore it.
void Unregister(const std::string& temporary) {
  auto& live = LiveTemporaries();
  for (auto it = live.begin(); it != live.end(); ++it) {
    if (it->name == temporary) {
      live.erase(it);
      return;
    }
  }
}

// The mode a replacement gets: the old file's, or what the umask allows.
mode_t NewFileMode(const std::string& target) {
  struct stat st;
  // The mask 07777 keeps the permission, set-id and sticky bits and drops the file type.
  if (::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  // The umask can be read only by setting it, so it is set to 0 and put back at once. A mask of
  // 022 gives mode 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

// A stream buffer over the temporary's descriptor that remembers the first
// failed write, so that no failure can pass unseen until the commit.
class DurableFile::FdBuffer : public std::streambuf {
 public:
  explicit FdBuffer(int fd) : fd_(fd), data_(1 << 16) { setp(data_.data(), data_.data() + data_.size()); }
  ~FdBuffer() override {
    if (fd_ >= 0) ::close(fd_);
  }
  int Descriptor() const { return fd_; }
  int Error() const { return error_; }
  // Empties the buffer to the descriptor. Once a write has failed, error_ stays set: later content
  // is dropped, nothing more is written and every further call returns false.
  bool Drain() {
    const std::size_t pending = static_cast<std::size_t>(pptr() - pbase());
    if (error_ == 0 && pending > 0 && !WriteAll(fd_, pbase(), pending, error_)) return false;
    setp(data_.data(), data_.data() + data_.size());
    return error_ == 0;
  }
  // fd_ is cleared first so that the destructor does not close the same number again. An error
  // from close counts too, since some file systems report a failed write only there, but it does
  // not replace an earlier one.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && error_ == 0) error_ = errno;
    return error_ == 0;
  }

 protected:
  // Called when the buffer is full. Draining makes room, so c can be stored directly; an eof
  // argument asks for the flush alone, and not_eof keeps that success from looking like a failure.
  int_type overflow(int_type c) override {
    if (!Drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return Drain() ? 0 : -1; }

 private:
  int fd_;
  int error_ = 0;
  std::vector<char> data_;
};

// "run/a.param" gives "run", "a.param" gives "." and "/a.param" gives "/".
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool SyncDirectory(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = SyncDescriptor(fd);
  ::close(fd);
  return synced;
}

void RemoveLeftTemporaries(const std::string& target) {
  const std::string directory = DirectoryOf(target);
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole target is the name.
  // For "run/a.param" the prefix is "a.param.tmp".
  const std::string prefix = target.substr(target.rfind('/') + 1) + TemporarySuffix;
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(directory.c_str()), ::closedir);
  if (!listing) return;
  // The names are gathered first and unlinked after the listing, so the directory does not change
  // while it is being read.
  std::vector<std::string> left;
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string name = entry->d_name;
    // The 6 is the length of the part mkostemp fills in: with the 11-character prefix
    // "a.param.tmp" only names of 17 characters match.
    if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0) left.push_back(name);
  }
  for (const std::string& name : left) {
    const std::string path = directory + "/" + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
  }
}

std::string WhyNotReplaceable(const std::string& target, const std::vector<std::string>& inputs) {
  if (target.empty()) return "the file name is empty";
  struct stat out;
  // lstat: a link at the target is refused, never followed, and a FIFO is
  // never opened (an open would wait for a writer).
  if (::lstat(target.c_str(), &out) != 0) return errno == ENOENT ? "" : Why(errno);
  if (!S_ISREG(out.st_mode)) return "it is not a regular file";
  // stat follows links here, so an input reached through a link is still recognised by its device
  // and inode. An input that does not exist cannot clash and is passed over.
  for (const std::string& input : inputs) {
    struct stat in;
    if (::stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
      return "it is the input file " + input;
  }
  return "";
}

DurableFile::DurableFile(std::string target, const std::vector<std::string>& inputs)
    : target_(std::move(target)), stream_(nullptr) {
  const std::string refusal = WhyNotReplaceable(target_, inputs);
  if (!refusal.empty()) {
    Fail(refusal);
    return;
  }
  std::string pattern = target_ + TemporarySuffix + "XXXXXX";
  // mkostemp writes the chosen letters over the six X, so it needs a writable, null-terminated
  // copy, from which the final name is read back.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkstemp creates the name with O_EXCL: a link planted there is never followed.
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    Fail("cannot create a temporary file beside it: " + Why(errno));
    return;
  }
  temporary_ = name.data();
  Register(temporary_);
  buffer_ = std::make_unique<FdBuffer>(fd);
  // Setting a buffer also clears the bad state that the stream has had since it was built with a
  // null one.
  stream_.rdbuf(buffer_.get());
}

DurableFile::~DurableFile() { Discard(); }

std::streambuf* DurableFile::Buffer() { return buffer_.get(); }

// Keeps the first reason only, so a later failure caused by the first does not hide it. Returns
// false so that callers can return its result directly.
bool DurableFile::Fail(const std::string& why) {
  if (problem_.empty()) problem_ = why;
  Discard();
  return false;
}

// May be called repeatedly, and after a commit: temporary_ is then empty and nothing is unlinked.
void DurableFile::Discard() {
  stream_.rdbuf(nullptr);  // later writes fail instead of reaching a closed descriptor
  buffer_.reset();
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    Unregister(temporary_);
  }
  temporary_.clear();
}

bool DurableFile::Commit() {
  if (!buffer_) return Fail("nothing was written");
  // The state is taken before draining because a caller's failed insertion may leave no error in
  // the buffer; such a failure is reported as EIO.
  const bool streamed = !stream_.fail();
  if (!buffer_->Drain() || !streamed) return Fail("cannot write: " + Why(buffer_->Error() ? buffer_->Error() : EIO));
  const int fd = buffer_->Descriptor();
  // The mode is set through the descriptor, before the sync and the close, so the file already has
  // it when the rename makes it visible.
  if (::fchmod(fd, NewFileMode(target_)) != 0) return Fail("cannot set the permissions: " + Why(errno));
  if (!SyncDescriptor(fd)) return Fail("cannot flush to disk: " + Why(errno));
  if (!buffer_->Close()) return Fail("cannot write: " + Why(buffer_->Error()));
  // A target turned into a link or a pipe since the check is refused still.
  const std::string refusal = WhyNotReplaceable(target_, {});
  if (!refusal.empty()) return Fail(refusal);
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) return Fail("cannot rename " + temporary_ + " over it: " + Why(errno));
  Unregister(temporary_);
  temporary_.clear();
  buffer_.reset();
  stream_.rdbuf(nullptr);
  // The new content is already in place here and there is no temporary left to remove, so the
  // reason is stored without going through Fail.
  if (!SyncDirectory(DirectoryOf(target_))) {
    problem_ = "cannot flush its directory to disk: " + Why(errno);
    return false;
  }
  return true;
}

std::string ReplaceWhole(const std::string& target, const std::string& content,
                         const std::vector<std::string>& inputs) {
  // A failed constructor needs no check: the write goes to a stream without a buffer, Commit
  // fails, and Problem still holds the constructor's reason.
  DurableFile file(target, inputs);
  file.Stream().write(content.data(), static_cast<std::streamsize>(content.size()));
  file.Commit();
  return file.Problem();
}

bool WriteFileAtomically(const std::string& target, const std::string& content) {
  return ReplaceWhole(target, content).empty();
}

std::unique_ptr<DurableFile> OpenOutput(const std::string& target, const std::vector<std::string>& inputs) {
  auto file = std::make_unique<DurableFile>(target, inputs);
  if (!file->Problem().empty()) Fatal("ERROR: cannot create " + target + ": " + file->Problem() + "\n");
  return file;
}

void CommitOutput(DurableFile& file) {
  if (!file.Commit()) Fatal("ERROR: cannot write " + file.Target() + ": " + file.Problem() + "\n");
}

void WriteOutputFile(const std::string& target, const std::string& content,
                     const std::vector<std::string>& inputs) {
  const std::unique_ptr<DurableFile> file = OpenOutput(target, inputs);
  file->Stream() << content;
  CommitOutput(*file);
}

std::vector<std::string> ChainInputs(const std::vector<std::string>& chains) {
  std::vector<std::string> inputs;
  for (const std::string& chain : chains) {
    // The chain "c" gives "c", "c.param" and "c.chain"; none of them has to exist.
    for (const char* extension : {"", ".param", ".chain"}) inputs.push_back(chain + extension);
  }
  return inputs;
}

}  // namespace files
