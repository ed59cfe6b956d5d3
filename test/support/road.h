// Helpers for the tests of a file's road: a temporary file to scan, and a
// scan into one, read back.
#ifndef IDSCAN_TEST_ROAD_H_
#define IDSCAN_TEST_ROAD_H_

#include <stdio.h>

#include <string>

#include "scanner.h"

// Reads back everything written to a temporary file.
inline std::string read_all(FILE *f) {
  std::string s;
  rewind(f);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0)
    s.append(buf, n);
  return s;
}

// A temporary file holding `input`, read from its start.
inline FILE *file_holding(const std::string &input) {
  FILE *f = tmpfile();
  fwrite(input.data(), 1, input.size(), f);
  fflush(f);
  rewind(f);
  return f;
}

// Scans `in` into a temporary file as the driver would, and returns what
// was written, with scan_stream's course in *course and what it left in
// the sink in *left.
inline std::string scan_to_file(Input *in, Course *course,
                                size_t *left = nullptr) {
  FILE *out = tmpfile();
  static Output output;
  output_start(&output, fileno(out), kReports);
  *course = scan_stream(in, &output);
  if (left != nullptr)
    *left = output.sink.used + output.sink.span_size;
  std::string written = read_all(out);
  fclose(out);
  return written;
}

#endif  // IDSCAN_TEST_ROAD_H_
