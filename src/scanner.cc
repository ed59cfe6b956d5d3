#include "scanner.h"

#include "interrupt.h"
#include "scan_block.h"

// One scan runs at a time, so the block is static, aligned to a cache line.
alignas(64) static unsigned char block[kBlockSize];

// Report lines gather here until a file is done or the buffer is full;
// diagnostics go out one whole line at a time.
static Output out;
static Output err;
const int kStandardOutput = 1;
const int kStandardError = 2;

// What an open, a read or a write said, as far as the road cares.
enum Said {
  kGoesOn,    // opened, data read, written
  kIsOver,    // the end of input, a read error, nothing to open
  kNoFile,    // a directory
  kNoReader,  // the reader of the reports has gone
  kCutShort,  // a signal came while it waited
};

static Said said(OpenOutcome o) {
  switch (o) {
  case kOpened:
    return kGoesOn;
  case kNotOpened:
    return kNoFile;
  case kOpenCutShort:
    break;
  }
  return kCutShort;
}

static Said said(ReadOutcome r) {
  switch (r) {
  case kData:
    return kGoesOn;
  case kEndOfInput:
  case kReadError:
    return kIsOver;
  case kIsDirectory:
    return kNoFile;
  case kReadCutShort:
    break;
  }
  return kCutShort;
}

static Said said(WriteOutcome w) {
  switch (w) {
  case kWritten:
    return kGoesOn;
  case kReaderGone:
    return kNoReader;
  case kWriteCutShort:
    break;
  }
  return kCutShort;
}

// The one place that decides how a file and the run go on. An interrupt
// ends the run, whatever was said; a signal that was no interrupt means
// the same again.
static Course decide(Said s) {
  if (interrupted())
    return kEndRun;
  switch (s) {
  case kGoesOn:
  case kCutShort:
    return kReadOn;
  case kIsOver:
    return kNextPath;
  case kNoFile:
    return kNotAFile;
  case kNoReader:
    break;
  }
  // Once nothing more can be delivered, reading on is wasted, and may
  // wait for ever.
  return kTellOnly;
}

// Writes what is gathered in `to`: its whole lines or, where `for_room`
// and its buffer holds only the start of one line, that.
static Course write_out(Output *to, bool for_room) {
  for (;;) {
    const WriteOutcome w = for_room ? output_room(to) : output_lines(to);
    const Course course = decide(said(w));
    if (course != kReadOn || w == kWritten)
      return course;
  }
}

// A short read from a file means its end; from a pipe, a FIFO or a
// terminal, that nothing more is there yet, so the next read may wait and
// what was found must be out first.
static bool arrived_in_part(size_t n) { return n < kBlockSize; }

// Hands the n bytes read to the core, emptying its sink as it fills.
static Course scan_read(Scan *scan, size_t n, Output *to) {
  scan->next = block;
  scan->end = block + n;
  while (!scan_block(scan, &to->sink)) {
    const Course course = write_out(to, true);
    if (course != kReadOn)
      return course;
  }
  return arrived_in_part(n) ? write_out(to, false) : kReadOn;
}

Course scan_stream(Input *in, Output *to) {
  Scan scan = scan_start();
  Course course;
  do {
    size_t n;
    const ReadOutcome r = read_input(in, block, kBlockSize, &n);
    course = decide(said(r));
    if (course == kReadOn && r == kData)
      course = scan_read(&scan, n, to);
  } while (course == kReadOn);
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
  for (;;) {
    const OpenOutcome o = open_input(path, in);
    const Course course = decide(said(o));
    if (course != kReadOn || o == kOpened)
      return course;
  }
}

// Writes the diagnostic for `path`; failed writes to standard error, its
// reader gone among them, are ignored.
static Course tell(const char *path, Course after) {
  output_diagnostic(&err, path);
  return decide(kGoesOn) == kEndRun ? kEndRun : after;
}

Course scan_path(const char *path, Course course) {
  if (course == kTellOnly)
    return input_openable(path) ? course : tell(path, course);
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
  if (course != kEndRun && decide(kGoesOn) != kEndRun)
    return 0;
  output_last_lines(&out);
  end_by_interrupt();
}
