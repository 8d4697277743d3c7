// directory_lock.h - the lock that allows one run of a program per working
// directory, for the programs and for every command that changes a
// program's files there.
#pragma once

namespace vora {

// What became of an attempt to take the lock.
enum class DirectoryLock {
  taken,      // held until the descriptor is closed or the process ends
  held,       // another process holds it
  unguarded,  // no file to lock (none there, or a file system without locks)
  not_a_file, // the file to lock is a FIFO or a device: no list of codes
};

// Takes the exclusive lock on a program's valid-entries file at path (an
// flock on a descriptor opened for reading only), waiting up to wait_ms
// milliseconds while another process holds it.  On taken, fd is the
// descriptor that holds the lock; otherwise fd is -1.
DirectoryLock take_directory_lock(const char *path, int wait_ms, int &fd);

} // namespace vora
