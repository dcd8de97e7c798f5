// The single-instance lock: a lock file held with a POSIX record lock while
// the game runs. A second process asking for the same name is refused, and
// so is a second holder in the same process. The lock belongs to the
// process that took it: a child it forks (the desktop's file chooser is
// one) does not hold it, and it goes away with that process, even when it
// crashed or was killed while such a child lives on. Release removes the
// file, so that the temporary folder does not fill with them.
#pragma once
#include <memory>
#include <string>

class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Takes the lock named name (any bytes; made into a file name in the
  // temporary folder). False when another holder has it or it cannot be
  // made; *held_elsewhere tells the two apart.
  bool Acquire(const std::string& name, bool* held_elsewhere);
  // Whether a lock of that name is held by some process now (this one
  // included).
  static bool IsHeld(const std::string& name);
  void Release();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::string path_;  // the file held, removed at release
};

// The file a lock name is kept in: the temporary folder (TMPDIR, else
// /tmp) and the name with '/' turned into '_'.
std::string InstanceLockPath(const std::string& name);
