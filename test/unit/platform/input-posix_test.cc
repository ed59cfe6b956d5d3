// A read error part way through a file: the bytes lie right before a page
// of this process that is not mapped, read through /proc/self/mem, where
// the read that reaches the page fails with EIO.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "road.h"
#include "sizes.h"

namespace {

using std::string;

TEST(ScanStream, ReadErrorEndsTheScanLikeEndOfInput) {
  // Errors after a short text, inside a long one, and between markers.
  const string long_text(2 * kBlockSize + 5, 'L');
  const std::vector<std::pair<string, string>> cases = {
      {"@(#)cut sho", "\tcut sho\n"},
      {"@(#)" + long_text, "\t" + long_text + "\n"},
      {"@(#)a\n@(", "\ta\n"},
  };
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  for (const auto &c : cases) {
    const size_t span = (c.first.size() / page + 2) * page;
    auto *map =
        static_cast<unsigned char *>(mmap(nullptr, span, PROT_READ | PROT_WRITE,
                                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(map, MAP_FAILED);
    unsigned char *hole = map + span - page;
    ASSERT_EQ(munmap(hole, page), 0);
    unsigned char *start = hole - c.first.size();
    memcpy(start, c.first.data(), c.first.size());

    int fd = open("/proc/self/mem", O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(lseek(fd, reinterpret_cast<off_t>(start), SEEK_SET),
              reinterpret_cast<off_t>(start));
    Input in = {fd};
    Course course;
    EXPECT_EQ(scan_to_file(&in, &course), c.second);
    EXPECT_EQ(course, kNextPath);
    // The fixture did fail the read, rather than end quietly.
    unsigned char byte;
    EXPECT_EQ(read(fd, &byte, 1), -1);
    EXPECT_EQ(errno, EIO);
    close(fd);
    munmap(map, span - page);
  }
}

TEST(ScanStream, DirectoryIsNoFileToScan) {
  Input in;
  ASSERT_EQ(open_input(".", &in), kDone);
  Course course;
  EXPECT_EQ(scan_to_file(&in, &course), "");
  EXPECT_EQ(course, kReportPath);
  close_input(&in);
}

}  // namespace
