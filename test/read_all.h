// Reads back everything written to a temporary file.
#ifndef IDSCAN_TEST_READ_ALL_H_
#define IDSCAN_TEST_READ_ALL_H_

#include <stdio.h>

#include <string>

inline std::string read_all(FILE *f) {
  std::string s;
  rewind(f);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0)
    s.append(buf, n);
  return s;
}

#endif  // IDSCAN_TEST_READ_ALL_H_
