// The output side writes whole lines: every write ends at a line end, and
// on a pipe holds at most PIPE_BUF bytes; only a line that alone fills the
// buffer goes out in pieces. A channel that keeps the bounds of each write
// shows the test the writes one by one.
#include "output.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bytes.h"
#include "road.h"
#include "write_bounds.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

using std::string;

// What the system writes whole into a pipe (Windows names no such size;
// there the limit is only a number the output side is given).
#ifdef PIPE_BUF
const size_t kPipeBuf = PIPE_BUF;
#else
const size_t kPipeBuf = 4096;
#endif

// The writes that `produce` makes to an output whose writes hold at most
// `limit` bytes.
std::vector<string> writes_made(size_t limit,
                                const std::function<void(Output *)> &produce) {
  const int fd = open_bounded();
  EXPECT_GE(fd, 0);
  static Output out;
  output_start(&out, fd, kReports);
  out.write_limit = limit;
  produce(&out);
  return close_bounded(fd);
}

// Puts n text bytes at p into the sink, making room as the road does.
void put_text(Output *out, const unsigned char *p, size_t n) {
  size_t taken;
  while ((taken = sink_text(&out->sink, p, n)) < n) {
    p += taken;
    n -= taken;
    ASSERT_EQ(output_make_room(out), kDone);
  }
}

// The writes made for report lines of `texts`, each text handed over in
// two pieces; `open_end` is given a tab and a text but no line end.
std::vector<string> writes_of(const std::vector<string> &texts, size_t limit,
                              const string &open_end = "") {
  return writes_made(limit, [&](Output *out) {
    for (const string &text : texts) {
      while (!sink_tab(&out->sink))
        ASSERT_EQ(output_make_room(out), kDone);
      put_text(out, bytes(text), text.size() / 3);
      put_text(out, bytes(text) + text.size() / 3,
               text.size() - text.size() / 3);
      while (!sink_end_line(&out->sink))
        ASSERT_EQ(output_make_room(out), kDone);
    }
    if (!open_end.empty()) {
      ASSERT_TRUE(sink_tab(&out->sink));
      put_text(out, bytes(open_end), open_end.size());
    }
    ASSERT_EQ(output_lines(out), kDone);
  });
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
  std::vector<string> texts = texts_up_to(kPipeBuf - 2, 300);
  string all;
  for (const string &write : writes_of(texts, kPipeBuf)) {
    EXPECT_LE(write.size(), kPipeBuf);
    EXPECT_EQ(write.back(), '\n') << "a write of " << write.size();
    all += write;
  }
  EXPECT_EQ(all, lines_of(texts));
}

// A line longer than a write may hold cannot go whole: into a pipe it
// goes out alone, in writes as large as the buffer allows, while the lines
// up to PIPE_BUF beside it still go out whole, at most PIPE_BUF a write.
TEST(WholeLines, LongerLinesGoOutInLargePieces) {
  const std::vector<string> texts = {
      "short", string(3 * kSinkSize, 'L'), string(kPipeBuf * 3 / 2, 'P'),
      "end",   string(kPipeBuf - 2, 'W'),  "after"};
  for (size_t limit : {kPipeBuf, SIZE_MAX}) {
    string all;
    size_t large = 0;
    const string whole = "\t" + texts[4] + "\n";
    for (const string &write : writes_of(texts, limit)) {
      all += write;
      if (write.find('W') != string::npos) {
        EXPECT_NE(write.find(whole), string::npos) << "a line of PIPE_BUF torn";
      }
      const auto ends = std::count(write.begin(), write.end(), '\n');
      if (write.size() > kPipeBuf && limit == kPipeBuf) {
        large++;
        EXPECT_TRUE(ends == 0 || (ends == 1 && write.back() == '\n'))
            << "a piece of a long line with more: " << write.substr(0, 20);
      }
    }
    EXPECT_EQ(all, lines_of(texts)) << limit;
    if (limit == kPipeBuf) {  // the long lines' 192 and 6 KiB
      EXPECT_GE(large, 4u) << "writes larger than PIPE_BUF";
    }
  }
}

TEST(WholeLines, UnendedLineWaitsForItsEnd) {
  for (size_t limit : {size_t{1}, kPipeBuf, SIZE_MAX}) {
    if (limit > 1) {
      const std::vector<string> after_one = writes_of({"whole"}, limit, "half");
      EXPECT_EQ(after_one, std::vector<string>({"\twhole\n"})) << limit;
    }
    // A buffer holding only an unended line is not written at all.
    EXPECT_TRUE(writes_of({}, limit, "half").empty()) << limit;
  }
}

// The writes that a file's road makes for `input`.
std::vector<string> writes_of_file(const string &input, size_t limit) {
  FILE *in = file_holding(input);
  const std::vector<string> writes = writes_made(limit, [&](Output *out) {
    Input file = {fileno(in)};
    EXPECT_EQ(scan_stream(&file, out), kNextPath);
  });
  fclose(in);
  return writes;
}

// A text too long for the buffer to hold whole goes out straight from the
// block it was read into, in writes larger than the buffer; into a pipe,
// in pieces larger than PIPE_BUF. The lines beside it stay whole.
TEST(WholeLines, TextTooLongForTheBufferIsNotCopied) {
  const string text(2 * kSinkSize, 'L');
  const string input = "@(#)before\n@(#)" + text + "\r@(#)after\n";
  for (size_t limit : {kPipeBuf, SIZE_MAX}) {
    string all;
    size_t largest = 0;
    for (const string &write : writes_of_file(input, limit)) {
      all += write;
      largest = std::max(largest, write.size());
      if (write.find("after") != string::npos) {
        EXPECT_NE(write.find("\tafter\n"), string::npos) << "torn";
      }
    }
    EXPECT_EQ(all, "\tbefore\n\t" + text + "\n\tafter\n") << limit;
    if (limit == SIZE_MAX) {
      EXPECT_GT(largest, kSinkSize) << "the text went through the buffer";
    } else {
      EXPECT_GT(largest, kPipeBuf) << "pieces into a pipe";
    }
  }
}

// A line that fits the buffer goes out in one write, whatever whole lines
// came before it: lines of the buffer's size and up to 62 bytes shorter
// (a tab and a line end among them) after 2 to 63 bytes of whole lines,
// through a file's road.
// Its marker right after a line end, where a dense scan copies it, or
// after a byte of junk, where the search finds it.
TEST(WholeLines, LineThatFitsTheBufferIsNeverTorn) {
  const std::vector<size_t> kBefore = {2, 3, 17, 63};
  const std::vector<size_t> kLine = {kSinkSize - 62, kSinkSize - 9,
                                     kSinkSize - 2, kSinkSize - 1, kSinkSize};
  for (const string junk : {"", "x"}) {
    for (size_t before : kBefore) {
      for (size_t length : kLine) {
        string input, first;
        // Lines of a tab and one byte (3 bytes), or an empty one (2 bytes).
        for (size_t left = before; left > 0;) {
          const string text = left == 2 || left == 4 ? "" : "a";
          input += "@(#)" + text + "\n";
          first += "\t" + text + "\n";
          left -= text.size() + 2;
        }
        const string text(length - 2, 'x');
        input += junk + "@(#)" + text + "\n";
        string all;
        for (const string &write : writes_of_file(input, SIZE_MAX)) {
          EXPECT_EQ(write.back(), '\n')
              << before << " bytes and '" << junk << "' before a line of "
              << length << ": a write of " << write.size();
          all += write;
        }
        EXPECT_TRUE(all == first + "\t" + text + "\n")
            << before << " bytes and '" << junk << "' before a line of "
            << length;
      }
    }
  }
}

#ifndef _WIN32
TEST(WholeLines, LimitFollowsTheOutput) {
  static Output out;
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  output_start(&out, pipe_fds[1], kReports);
  EXPECT_EQ(out.write_limit, kPipeBuf);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  FILE *file = tmpfile();
  output_start(&out, fileno(file), kReports);
  EXPECT_EQ(out.write_limit, SIZE_MAX);
  fclose(file);
}
#endif

TEST(Diagnostic, PathIsEscapedOnATerminal) {
  FILE *file = tmpfile();
  static Output out;
  output_start(&out, fileno(file), kDiagnostics);
  out.sink.escape = true;
  write_diagnostic(&out, "a\x1b[2Jb");
  out.sink.escape = false;
  write_diagnostic(&out, "a\x1b[2Jb");
  EXPECT_EQ(read_all(file),
            "could not open a^[[2Jb\ncould not open a\x1b[2Jb\n");
  fclose(file);
}

TEST(Diagnostic, LongPathIsWrittenWhole) {
  const string path(3 * kSinkSize, 'p');
  FILE *file = tmpfile();
  static Output out;
  output_start(&out, fileno(file), kDiagnostics);
  write_diagnostic(&out, path.c_str());
  EXPECT_EQ(read_all(file), "could not open " + path + "\n");
  fclose(file);
}

// A diagnostic whose text fills the buffer exactly, or all but a byte or
// so, still gets its line end: "could not open " is 15 bytes.
TEST(Diagnostic, LineEndAfterAPathThatFillsTheBuffer) {
  const size_t kPrefix = 15;
  for (size_t length :
       {kSinkSize - kPrefix - 2, kSinkSize - kPrefix - 1, kSinkSize - kPrefix,
        kSinkSize - kPrefix + 1, 2 * kSinkSize - kPrefix}) {
    const string path(length, 'p');
    FILE *file = tmpfile();
    static Output out;
    output_start(&out, fileno(file), kDiagnostics);
    write_diagnostic(&out, path.c_str());
    write_diagnostic(&out, "next");
    EXPECT_TRUE(read_all(file) ==
                "could not open " + path + "\ncould not open next\n")
        << "a path of " << length;
    fclose(file);
  }
}

#ifndef _WIN32
// Once the reader of standard error has gone, a diagnostic is dropped: it
// does not go out again ahead of a later one.
TEST(Diagnostic, DroppedOnceItsReaderHasGone) {
  signal(SIGPIPE, SIG_IGN);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  close(pipe_fds[0]);
  static Output out;
  output_start(&out, pipe_fds[1], kDiagnostics);
  EXPECT_EQ(write_diagnostic(&out, "gone"), kTellOnly);
  close(pipe_fds[1]);
  FILE *file = tmpfile();
  out.fd = fileno(file);  // a reader again
  EXPECT_EQ(write_diagnostic(&out, "next"), kReadOn);
  EXPECT_EQ(read_all(file), "could not open next\n");
  fclose(file);
}
#endif

}  // namespace
