// The dense scan against the searches alone, over lines of each length and
// one long text, in one run: the scan core over the build's read blocks
// (kBlockSize, 512 KiB unless configured otherwise), its output taken out
// of the sink and dropped, the two ways interleaved and their order turned
// each round. A processor without the dense scan times the searches only.
//   dense_sweep [ROUNDS]       a Markdown table on standard output
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>

#include "scan_block.h"
#include "sink.h"
#include "sizes.h"

const size_t kCorpusBytes = 64 << 20;
const size_t kLengths[] = {10, 32, 64, 128, 256, 512, 1024, 4096};
const size_t kLongText = 0;  // a length that stands for one long text
const int kMaxRounds = 99;

static unsigned char corpus[kCorpusBytes];
static Sink sink;

// Lines of `length` bytes, marker and line end included, one after
// another; or, for kLongText, one text that fills the corpus.
static size_t make_corpus(size_t length) {
  static const char kText[] = "abcdefghijklmnopqrstuvwxyz0123456789 .-_";
  const size_t line = length == kLongText ? kCorpusBytes : length;
  size_t n = 0;
  while (n + line <= kCorpusBytes) {
    memcpy(corpus + n, "@(#)", 4);
    for (size_t i = 4; i + 1 < line; i++)
      corpus[n + i] = static_cast<unsigned char>(kText[(n + i) % 40]);
    corpus[n + line - 1] = length == kLongText ? 'x' : '\n';
    n += line;
  }
  return n;
}

static double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Seconds to scan the corpus, with the dense scan allowed or not; the
// bytes written are added to *out, so that nothing is left unused.
static double scan_corpus(size_t size, bool dense, size_t *out) {
  const double start = now();
  sink_start(&sink, false);
  Scan scan = scan_start();
  scan.dense = dense && scan.dense;
  for (size_t at = 0; at < size; at += kBlockSize) {
    scan.next = corpus + at;
    scan.end = corpus + std::min(size, at + kBlockSize);
    while (!scan_block(&scan, &sink)) {
      *out += sink.used + sink.span_size;
      sink_drop(&sink);
    }
  }
  while (!scan_end(&scan, &sink)) {
    *out += sink.used;
    sink_drop(&sink);
  }
  *out += sink.used;
  return now() - start;
}

static double median(double *v, int n) {
  std::sort(v, v + n);
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int main(int argc, char **argv) {
  const int rounds = argc > 1 ? atoi(argv[1]) : 11;
  if (rounds < 1 || rounds > kMaxRounds)
    return 2;
  const bool dense_runs = scan_start().dense;
  if (dense_runs)
    printf("This processor runs the dense scan.\n\n");
  else
    printf(
        "This processor has no dense scan (it needs AVX-512BW and VBMI2 "
        "on x86-64 Linux): the searches' side only.\n\n");
  printf("| line bytes | dense | searches | dense / searches |\n");
  printf("|---|---|---|---|\n");
  size_t out = 0;
  size_t lengths[sizeof kLengths / sizeof kLengths[0] + 1];
  std::copy(kLengths, kLengths + sizeof kLengths / sizeof kLengths[0], lengths);
  lengths[sizeof kLengths / sizeof kLengths[0]] = kLongText;
  for (size_t length : lengths) {
    const size_t size = make_corpus(length);
    double dense[kMaxRounds], plain[kMaxRounds], ratio[kMaxRounds];
    scan_corpus(size, true, &out);  // warm
    for (int r = 0; r < rounds; r++) {
      if (r % 2 == 0) {
        dense[r] = scan_corpus(size, true, &out);
        plain[r] = scan_corpus(size, false, &out);
      } else {
        plain[r] = scan_corpus(size, false, &out);
        dense[r] = scan_corpus(size, true, &out);
      }
      ratio[r] = dense[r] / plain[r];
    }
    const double low = *std::min_element(ratio, ratio + rounds);
    const double high = *std::max_element(ratio, ratio + rounds);
    char name[32];
    if (length == kLongText)
      snprintf(name, sizeof name, "one text");
    else
      snprintf(name, sizeof name, "%zu", length);
    if (dense_runs)
      printf("| %s | %.1f ms | %.1f ms | %.2f [%.2f–%.2f] |\n", name,
             median(dense, rounds) * 1e3, median(plain, rounds) * 1e3,
             median(ratio, rounds), low, high);
    else
      printf("| %s | - | %.1f ms | - |\n", name, median(plain, rounds) * 1e3);
    fflush(stdout);
  }
  fprintf(stderr, "%zu bytes of output\n", out);
  return 0;
}
