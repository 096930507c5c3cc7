/*
 * Reads a regular file through POSIX calls in pieces of up to 4096 bytes, with the outcome carried
 * in an errno value that is 0 on success.
 */
#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace platform {

bool ReadWholeFile(const std::string& path, std::string& text, int& error) {
  // Not blocking: a pipe put in the file's place must not hang the reader.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = errno;
    return false;
  }
  struct stat info {};
  error = 0;
  if (fstat(fd, &info) != 0) {
    error = errno;
  } else if (!S_ISREG(info.st_mode)) {
    error = EISDIR;
  } else {
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      // A signal that interrupts the read is no failure: the same read is tried again.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        // Pieces appended before the failure stay in `text`, so a false return can leave part of
        // the file there.
        error = errno;
        break;
      }
      if (n == 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
  }
  close(fd);
  return error == 0;
}

bool ReadWholeFile(const std::string& path, std::string& text) {
  int error = 0;
  return ReadWholeFile(path, text, error);
}

}  // namespace platform
