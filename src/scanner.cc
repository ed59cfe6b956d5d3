#include "scanner.h"

#include "interrupt.h"
#include "scan_block.h"
#include "sizes.h"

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
    return kReportPath;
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
    course = decide(for_room ? output_make_room(to) : output_lines(to));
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
  output_start(&out, kStandardOutput, kReports);
  output_start(&err, kStandardError, kDiagnostics);
}

static Course open_path(const char *path, Input *in) {
  Course course;
  do
    course = decide(open_input(path, in));
  while (course == kAgain);
  return course;
}

Course write_diagnostic(Output *to, const char *path) {
  Diagnostic diagnostic = output_diagnostic(to, path);
  Course course = kReadOn;
  while (course == kReadOn && !output_gather(to, &diagnostic))
    course = write_out(to, true);
  if (course == kReadOn)
    course = write_out(to, false);
  if (course == kTellOnly)
    output_drop(to);
  return course;
}

// Writes the diagnostic for `path`: its failed writes are ignored, and
// once the reader of standard error has gone, it is dropped.
static Course tell(const char *path, Course after) {
  return write_diagnostic(&err, path) == kEndRun ? kEndRun : after;
}

// Once the reader of the reports has gone, a path is only tried, for its
// diagnostic.
static Course try_path(const char *path) {
  const Course course = decide(try_input(path));
  if (course == kReportPath)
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
  return course == kReportPath ? tell(path, kNextPath) : course;
}

// The last writes into `to` after an interrupt, each tried again while
// it is cut short, until the grace time is over; none once the reader has
// gone.
static Outcome write_within_grace(Output *to) {
  Outcome said;
  do
    said = output_lines(to);
  while (said == kCutShort && !grace_over());
  return said;
}

// After an interrupt: the whole lines gathered go out, then a line end
// where a line's start has gone out.
static void write_last(Output *to) {
  if (write_within_grace(to) == kDone && output_end_line(to))
    write_within_grace(to);
}

int end_run(Course course) {
  // An interrupt may come after the last path's last look.
  if (course != kEndRun && !stop_catching())
    return 0;
  start_grace();
  write_last(&out);
  write_last(&err);
  // The grace time is over where a write still waits: a line whose start
  // went out still gets its end, where the output takes it at once.
  end_open_lines();
  end_by_interrupt();
}
