/*
 * A thread receives from one end of a socket pair, appending one string per packet, until
 * close_bounded shuts down the other.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "write_bounds.h"

static int reading_end = -1;
static std::thread reader;
static std::vector<std::string> writes;

int open_bounded() {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds) != 0)
    return -1;
  reading_end = fds[1];
  writes.clear();
  reader = std::thread([] {
    static char buf[1 << 18];
    ssize_t n;
    while ((n = recv(reading_end, buf, sizeof buf, 0)) > 0)
      writes.emplace_back(buf, static_cast<size_t>(n));
  });
  return fds[0];
}

std::vector<std::string> close_bounded(int fd) {
  // Once the queued packets are read, recv returns 0 and the thread ends.
  shutdown(fd, SHUT_WR);
  reader.join();
  close(fd);
  close(reading_end);
  return writes;
}
