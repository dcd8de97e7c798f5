#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>

std::string InstanceLockPath(const std::string& name) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = tmp && *tmp ? tmp : "/tmp";
  if (dir.back() != '/') dir += '/';
  std::string file = name;
  for (char& c : file)
    if (c == '/' || c == '\0') c = '_';
  // A file name element is at most 255 bytes: keep its end.
  if (file.size() > 255) file = file.substr(file.size() - 255);
  return dir + file;
}

InstanceLock::~InstanceLock() { Release(); }

namespace {

// How often Acquire starts again when the file it locked was removed by the
// holder that was releasing it meanwhile; each round means another process
// came and went, so a few rounds are plenty.
constexpr int kAcquireRounds = 8;

// The lock files this process holds. A record lock does not keep out the
// process that owns it, and closing any descriptor of the file would drop
// it, so a second holder in this process is refused here, before it opens
// the file.
std::mutex g_held_mutex;
std::set<std::string> g_held_paths;

bool HeldHere(const std::string& path) {
  std::lock_guard<std::mutex> guard(g_held_mutex);
  return g_held_paths.count(path) != 0;
}

// Whether the open file is still the one the path names: a releasing holder
// removes the file, and a lock taken on the removed file guards nothing.
bool StillNamed(int fd, const std::string& path) {
  struct stat open_file, named;
  return ::fstat(fd, &open_file) == 0 && ::stat(path.c_str(), &named) == 0 && open_file.st_dev == named.st_dev &&
         open_file.st_ino == named.st_ino;
}

// The whole file, for writing.
struct flock WholeFile(short type) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return lock;
}

}  // namespace

bool InstanceLock::Acquire(const std::string& name, bool* held_elsewhere) {
  if (held_elsewhere) *held_elsewhere = false;
  Release();
  const std::string path = InstanceLockPath(name);
  std::lock_guard<std::mutex> guard(g_held_mutex);
  if (g_held_paths.count(path) != 0) {
    if (held_elsewhere) *held_elsewhere = true;
    return false;
  }
  for (int round = 0; round < kAcquireRounds; ++round) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct flock lock = WholeFile(F_WRLCK);
    int r;
    do {
      r = ::fcntl(fd, F_SETLK, &lock);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
      if (held_elsewhere) *held_elsewhere = errno == EAGAIN || errno == EACCES;
      ::close(fd);
      return false;
    }
    if (StillNamed(fd, path)) {
      fd_ = fd;
      path_ = path;
      g_held_paths.insert(path);
      return true;
    }
    ::close(fd);
  }
  return false;
}

bool InstanceLock::IsHeld(const std::string& name) {
  const std::string path = InstanceLockPath(name);
  // Opening and closing the file here would drop this process's own lock.
  if (HeldHere(path)) return true;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock lock = WholeFile(F_WRLCK);
  const bool held = ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

void InstanceLock::Release() {
  if (fd_ < 0) return;
  // The file goes while the lock is still held: a process that opened it
  // meanwhile finds it no longer named and starts again (Acquire).
  ::unlink(path_.c_str());
  {
    std::lock_guard<std::mutex> guard(g_held_mutex);
    g_held_paths.erase(path_);
  }
  path_.clear();
  ::close(fd_);  // which lets go of the record lock
  fd_ = -1;
}
