#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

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

// Whether the open file is still the one the path names: a releasing holder
// removes the file, and a lock taken on the removed file guards nothing.
bool StillNamed(int fd, const std::string& path) {
  struct stat open_file, named;
  return ::fstat(fd, &open_file) == 0 && ::stat(path.c_str(), &named) == 0 && open_file.st_dev == named.st_dev &&
         open_file.st_ino == named.st_ino;
}

}  // namespace

bool InstanceLock::Acquire(const std::string& name, bool* held_elsewhere) {
  if (held_elsewhere) *held_elsewhere = false;
  Release();
  const std::string path = InstanceLockPath(name);
  for (int round = 0; round < kAcquireRounds; ++round) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    int r;
    do {
      r = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
      if (held_elsewhere) *held_elsewhere = errno == EWOULDBLOCK;
      ::close(fd);
      return false;
    }
    if (StillNamed(fd, path)) {
      fd_ = fd;
      path_ = path;
      return true;
    }
    ::close(fd);
  }
  return false;
}

bool InstanceLock::IsHeld(const std::string& name) {
  int fd = ::open(InstanceLockPath(name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

void InstanceLock::Release() {
  if (fd_ < 0) return;
  // The file goes while the lock is still held: a process that opened it
  // meanwhile finds it no longer named and starts again (Acquire).
  ::unlink(path_.c_str());
  path_.clear();
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}
