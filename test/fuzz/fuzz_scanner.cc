// Feeds arbitrary bytes through the block scanner, cut into blocks of sizes
// the fuzzer picks, and holds the output to the byte-at-a-time reference.
// Holds every form of the searches that this processor runs to the plain
// one on the same bytes too.
//
// Input: one byte that picks the cutting and, when odd, the terminal's
// escaped output, then the bytes to scan. Small
// cuts (1 to 7 bytes, cycling through sizes taken from the input) split the
// marker every way; large ones let the vector loops run.
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "choice.h"
#include "core_output.h"
#include "reference_scanner.h"
#include "search.h"

static std::string scan_in_blocks(const unsigned char *data, size_t size,
                                  unsigned char how) {
  std::vector<size_t> cuts;
  size_t at = 0;
  for (size_t turn = 0; at < size; turn++) {
    size_t cut;
    if (how < 128)
      cut = 1 + data[(turn + how) % size] % 7;
    else
      cut = 1 + static_cast<size_t>(how - 128) * 11 + turn % 3;
    if (cut > size - at)
      cut = size - at;
    at += cut;
    cuts.push_back(at);
  }
  // As on a terminal when odd.
  return scan_blocks(data, data + size, cuts, how % 2 == 1);
}

// Every form this processor runs, the plain one's answer on the same bytes.
static void check_searches(const unsigned char *p, const unsigned char *end) {
  struct Form {
    bool runs;
    Search *marker, *terminator;
  };
  static const CpuFeatures cpu = cpu_features();
  const Form kForms[] = {
      {true, find_marker_word, find_terminator_word},
      {cpu.sse2, find_marker_sse2, find_terminator_sse2},
      {cpu.avx2, find_marker_avx2, find_terminator_avx2},
  };
  const unsigned char *marker = find_marker_plain(p, end);
  const unsigned char *terminator = find_terminator_plain(p, end);
  for (const Form &form : kForms)
    if (form.runs && (form.marker(p, end) != marker ||
                      form.terminator(p, end) != terminator))
      abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  const unsigned char how = data[0];
  const unsigned char *bytes = data + 1;
  size--;
  std::string input(reinterpret_cast<const char *>(bytes), size);
  std::string want = reference_scan(input);
  if (how % 2 == 1)
    want = reference_escape(want);
  if (scan_in_blocks(bytes, size, how) != want)
    abort();
  for (size_t from = 0; from < size && from < 64; from++)
    check_searches(bytes + from, bytes + size);
  return 0;
}
