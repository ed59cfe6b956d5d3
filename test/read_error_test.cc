// A read error part way through a file, made with a glibc custom stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "read_all.h"
#include "scan_block.h"
#include "scanner.h"

namespace {

using std::string;

// A stream that yields `data`, then fails.
struct FailingSource {
  string data;
  size_t at;
};

ssize_t read_then_fail(void *cookie, char *buf, size_t size) {
  auto *source = static_cast<FailingSource *>(cookie);
  if (source->at == source->data.size()) {
    errno = EIO;
    return -1;
  }
  size_t n = std::min(size, source->data.size() - source->at);
  memcpy(buf, source->data.data() + source->at, n);
  source->at += n;
  return static_cast<ssize_t>(n);
}

TEST(ScanStream, ReadErrorEndsTheScanLikeEndOfInput) {
  // Errors after a short text, inside a long one, and between markers.
  const string long_text(2 * kBlockSize + 5, 'L');
  const std::vector<std::pair<string, string>> cases = {
      {"@(#)cut sho", "\tcut sho\n"},
      {"@(#)" + long_text, "\t" + long_text + "\n"},
      {"@(#)a\n@(", "\ta\n"},
  };
  for (const auto &c : cases) {
    FailingSource source = {c.first, 0};
    cookie_io_functions_t io = {read_then_fail, nullptr, nullptr, nullptr};
    FILE *in = fopencookie(&source, "rb", io);
    FILE *out = tmpfile();
    scan_stream(in, out);
    EXPECT_TRUE(ferror(in));
    EXPECT_EQ(read_all(out), c.second);
    fclose(in);
    fclose(out);
  }
}

}  // namespace
