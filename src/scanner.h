// A file's road, from its path to its last report line: open it, tell
// whether it can be scanned, read it in blocks, hand each block to the scan
// core, write its lines, close it, or report that it cannot be opened. One
// function here decides, after each open, read and write, what follows.
#ifndef IDSCAN_SCANNER_H_
#define IDSCAN_SCANNER_H_

#include <stddef.h>

#include "input.h"
#include "output.h"

// What follows, as the road decides it.
enum Course {
  kReadOn,      // go on with this file
  kAgain,       // the same call again: cut short with no interrupt
  kNextPath,    // this file is done: scan the next path
  kReportPath,  // this path is no file to scan: report it, take the next
  kTellOnly,    // the reader of the reports has gone: read nothing more, and
                // only try the later paths, for their diagnostics
  kEndRun,      // an interrupt: end the run
};

// Reads `in` from its current position to end of input (a read error
// counts as end of input) and writes one line to `out` for each "@(#)"
// marker: a tab, the bytes after the marker up to the next NUL, LF or CR,
// and a line end. Does not close `in`. Returns kNextPath once everything
// found has been written; the whole lines each read completes are written
// before the next read, which may wait. Returns kReportPath for a directory,
// kTellOnly once the reader of `out` has gone, kEndRun at an interrupt,
// with the lines not yet written left in `out`.
Course scan_stream(Input *in, Output *out);

// Readies standard output and standard error.
void start_run();

// Scans the file at `path` into standard output, or writes "could not open
// PATH" to standard error if it cannot be opened or is no file to scan.
// After kTellOnly the path is only tried, with nothing read or waited on.
// Returns the course for the next path: kNextPath, kTellOnly or kEndRun.
Course scan_path(const char *path, Course course);

// Writes "could not open PATH" and a line end to `to`, a path longer than
// the buffer in parts. Returns kReadOn once it is out, kTellOnly where the
// reader has gone (what is left of it dropped), kEndRun at an interrupt,
// with what is left of it in `to`.
Course write_diagnostic(Output *to, const char *path);

// Ends the run: returns its exit status, 0, or after an interrupt writes
// the last whole lines and ends the process by that interrupt.
int end_run(Course course);

#endif  // IDSCAN_SCANNER_H_
