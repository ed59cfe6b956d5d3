#include "scanner.h"

#include "interrupt.h"
#include "scan_block.h"

// One scan runs at a time, so the block is static, aligned to a cache line.
alignas(64) static unsigned char block[kBlockSize];

// Report lines gather here and go out after each read, or sooner where
// the buffer fills; diagnostics go out one line at a time.
static Output out;
static Output err;
const int kStandardOutput = 1;
const int kStandardError = 2;

// The one place that decides how a file and the run go on, from what an
// open, a read or a write said. An interrupt ends the run, whatever was
// said.
static Course decide(Outcome said) {
  if (interrupted())
    return kEndRun;
  switch (said) {
  case kDone:
    return kReadOn;
  case kCutShort:
    return kAgain;
  case kEnded:
    return kNextPath;
  case kNoFile:
    return kNotAFile;
  case kReaderGone:
    break;
  }
  // Once nothing more can be delivered, reading on is wasted, and may
  // wait for ever.
  return kTellOnly;
}

// Writes what is gathered in `to`: its whole lines or, where `for_room`
// and its buffer holds only the start of one line, that.
static Course write_out(Output *to, bool for_room) {
  Course course;
  do
    course = decide(for_room ? output_room(to) : output_lines(to));
  while (course == kAgain);
  return course;
}

// Hands the n bytes read to the core, emptying its sink as it fills, and
// writes the whole lines found: from a pipe, a FIFO, a terminal or a
// socket the next read may wait, however much this one took.
static Course scan_read(Scan *scan, size_t n, Output *to) {
  scan->next = block;
  scan->end = block + n;
  while (!scan_block(scan, &to->sink)) {
    const Course course = write_out(to, true);
    if (course != kReadOn)
      return course;
  }
  return write_out(to, false);
}

Course scan_stream(Input *in, Output *to) {
  Scan scan = scan_start();
  Course course;
  do {
    size_t n;
    course = decide(read_input(in, block, kBlockSize, &n));
    if (course == kReadOn)
      course = scan_read(&scan, n, to);
  } while (course == kReadOn || course == kAgain);
  if (course != kNextPath)
    return course;
  // A text cut off by the end of input still gets its line end.
  while (!scan_end(&scan, &to->sink)) {
    course = write_out(to, true);
    if (course != kReadOn)
      return course;
  }
  course = write_out(to, false);
  return course == kReadOn ? kNextPath : course;
}

void start_run() {
  catch_interrupts();
  output_open(&out, kStandardOutput, kReports);
  output_open(&err, kStandardError, kDiagnostics);
}

static Course open_path(const char *path, Input *in) {
  Course course;
  do
    course = decide(open_input(path, in));
  while (course == kAgain);
  return course;
}

// Writes the diagnostic for `path`; failed writes to standard error, its
// reader gone among them, are ignored (output_diagnostic).
static Course tell(const char *path, Course after) {
  output_diagnostic(&err, path);
  return interrupted() ? kEndRun : after;
}

// Once the reader of the reports has gone, a path is only tried, for its
// diagnostic.
static Course try_path(const char *path) {
  const Course course = decide(try_input(path));
  if (course == kNotAFile)
    return tell(path, kTellOnly);
  return course == kEndRun ? kEndRun : kTellOnly;
}

Course scan_path(const char *path, Course course) {
  if (course == kTellOnly)
    return try_path(path);
  Input in;
  course = open_path(path, &in);
  if (course == kReadOn) {
    course = scan_stream(&in, &out);
    close_input(&in);
  }
  return course == kNotAFile ? tell(path, kNextPath) : course;
}

int end_run(Course course) {
  // An interrupt may come after the last path's last look.
  if (course != kEndRun && !interrupted())
    return 0;
  output_last_lines(&out);
  end_by_interrupt();
}
