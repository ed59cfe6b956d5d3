// Writes the synthetic benchmark corpora, the same bytes on every run.
//   corpus random|at-dense|marker-dense|long-text SIZE_MIB > FILE
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// The seed must not be zero: the shifts and xors would then give zero for ever. Being fixed, it
// makes each run repeat.
static uint64_t rng_state = 0x9e3779b97f4a7c15u;

static uint64_t next_random() {  // xorshift64*
  rng_state ^= rng_state >> 12;
  rng_state ^= rng_state << 25;
  rng_state ^= rng_state >> 27;
  return rng_state * 0x2545f4914f6cdd1du;
}

int main(int argc, char **argv) {
  if (argc != 3)
    return 2;
  const char *kind = argv[1];
  // MiB to bytes: 3 becomes 3145728. An argument that is not a number gives 0, and the loop writes
  // nothing.
  const uint64_t size = strtoull(argv[2], nullptr, 10) << 20;
  static char line[256];
  const char *names[] = {"alice", "bob", "carol", "dave", "erin", "frank"};
  const char *hosts[] = {"example.org", "lists.example.net", "mail.test"};
  uint64_t written = 0;
  // One marker, then only bytes from space to '~': with no terminator among them, a single text
  // runs to the end of the output.
  if (strcmp(kind, "long-text") == 0) {
    fputs("@(#)", stdout);
    written = 4;
  }
  while (written < size) {
    size_t n = 0;
    if (strcmp(kind, "random") == 0) {
      uint64_t r[32];
      for (uint64_t &x : r)
        x = next_random();
      memcpy(line, r, sizeof r);
      n = sizeof r;
    } else if (strcmp(kind, "at-dense") == 0) {
      uint64_t r = next_random();
      // The longest line is 55 bytes, so snprintf never cuts it and n is its true length.
      n = static_cast<size_t>(snprintf(
          line, sizeof line, "From: %s.%u@%s (list member %u)\n", names[r % 6],
          static_cast<unsigned>(r >> 8 & 0xfff), hosts[(r >> 20) % 3],
          static_cast<unsigned>(r >> 32 & 0xffff)));
    } else if (strcmp(kind, "marker-dense") == 0) {
      n = static_cast<size_t>(snprintf(line, sizeof line, "@(#)m 1.1\n"));
    } else if (strcmp(kind, "long-text") == 0) {
      for (n = 0; n < 128; n++)
        line[n] = static_cast<char>(' ' + next_random() % 95);
    } else {
      return 2;
    }
    // Cuts the last piece so that the output ends at exactly size bytes, even within a line.
    if (n > size - written)
      n = static_cast<size_t>(size - written);
    fwrite(line, 1, n, stdout);
    written += n;
  }
  return 0;
}
