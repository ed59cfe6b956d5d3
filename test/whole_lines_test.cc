// Report lines go out whole: every write the sink makes ends at a line end,
// and on a pipe holds at most PIPE_BUF bytes. A SOCK_SEQPACKET socket keeps
// the bounds of each write, so the test sees them one by one.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "output.h"

namespace {

using std::string;

const unsigned char *bytes(const string &s) {
  return reinterpret_cast<const unsigned char *>(s.data());
}

// The writes made for report lines of `texts`, each text handed over in
// two pieces, with at most `limit` bytes a write; `open_end` is given a tab
// and a text but no line end.
std::vector<string> writes_of(const std::vector<string> &texts, size_t limit,
                              const string &open_end = "") {
  int fds[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
  std::vector<string> writes;
  std::thread reader([&] {
    static char buf[1 << 18];
    ssize_t n;
    while ((n = recv(fds[1], buf, sizeof buf, 0)) > 0)
      writes.emplace_back(buf, static_cast<size_t>(n));
  });
  static Sink sink;
  sink_open(&sink, fds[0]);
  sink.write_limit = limit;
  for (const string &text : texts) {
    sink_tab(&sink);
    sink_text(&sink, bytes(text), text.size() / 3);
    sink_text(&sink, bytes(text) + text.size() / 3,
              text.size() - text.size() / 3);
    sink_end_line(&sink);
  }
  if (!open_end.empty()) {
    sink_tab(&sink);
    sink_text(&sink, bytes(open_end), open_end.size());
  }
  sink_flush_lines(&sink);
  shutdown(fds[0], SHUT_WR);
  reader.join();
  close(fds[0]);
  close(fds[1]);
  return writes;
}

std::vector<string> texts_up_to(size_t longest, int count) {
  std::mt19937 rng(3);
  std::vector<string> texts;
  for (int i = 0; i < count; i++)
    texts.push_back(string(rng() % longest, static_cast<char>('a' + i % 26)));
  return texts;
}

string lines_of(const std::vector<string> &texts) {
  string all;
  for (const string &text : texts)
    all += "\t" + text + "\n";
  return all;
}

TEST(WholeLines, EveryWriteEndsAtALineEnd) {
  const std::vector<string> texts = texts_up_to(kSinkSize / 3, 100);
  string all;
  for (const string &write : writes_of(texts, SIZE_MAX)) {
    EXPECT_EQ(write.back(), '\n') << "a write of " << write.size();
    all += write;
  }
  EXPECT_EQ(all, lines_of(texts));
}

TEST(WholeLines, PipeWritesHoldWholeLinesUpToPipeBuf) {
  std::vector<string> texts = texts_up_to(PIPE_BUF - 2, 300);
  string all;
  for (const string &write : writes_of(texts, PIPE_BUF)) {
    EXPECT_LE(write.size(), size_t{PIPE_BUF});
    EXPECT_EQ(write.back(), '\n') << "a write of " << write.size();
    all += write;
  }
  EXPECT_EQ(all, lines_of(texts));
}

TEST(WholeLines, LongerLinesGoOutInPieces) {
  const std::vector<string> texts = {"short", string(3 * kSinkSize, 'L'),
                                     string(PIPE_BUF * 3 / 2, 'P'), "end"};
  for (size_t limit : {size_t{PIPE_BUF}, SIZE_MAX}) {
    string all;
    for (const string &write : writes_of(texts, limit)) {
      EXPECT_LE(write.size(), limit);
      all += write;
    }
    EXPECT_EQ(all, lines_of(texts)) << limit;
  }
}

TEST(WholeLines, UnendedLineWaitsForItsEnd) {
  const std::vector<string> writes = writes_of({"whole"}, SIZE_MAX, "half");
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0], "\twhole\n");
}

TEST(WholeLines, LimitFollowsTheOutput) {
  static Sink sink;
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  sink_open(&sink, pipe_fds[1]);
  EXPECT_EQ(sink.write_limit, size_t{PIPE_BUF});
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  FILE *file = tmpfile();
  sink_open(&sink, fileno(file));
  EXPECT_EQ(sink.write_limit, SIZE_MAX);
  fclose(file);
}

}  // namespace
