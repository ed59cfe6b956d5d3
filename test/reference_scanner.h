// The state table transcribed a byte at a time, with nothing clever in it:
// the oracle the block scanner is compared with.
#ifndef IDSCAN_TEST_REFERENCE_SCANNER_H_
#define IDSCAN_TEST_REFERENCE_SCANNER_H_

#include <string>

inline std::string reference_scan(const std::string &in) {
  enum { kSearching, kSeenAt, kSeenAtParen, kSeenAtParenHash, kCopying };
  int state = kSearching;
  std::string out;
  for (char c : in) {
    switch (state) {
    case kSearching:
      state = c == '@' ? kSeenAt : kSearching;
      break;
    case kSeenAt:
      state = c == '(' ? kSeenAtParen : c == '@' ? kSeenAt : kSearching;
      break;
    case kSeenAtParen:
      state = c == '#' ? kSeenAtParenHash : c == '@' ? kSeenAt : kSearching;
      break;
    case kSeenAtParenHash:
      if (c == ')') {
        out += '\t';
        state = kCopying;
      } else {
        state = c == '@' ? kSeenAt : kSearching;
      }
      break;
    case kCopying:
      if (c == '\0' || c == '\n' || c == '\r') {
        out += '\n';
        state = kSearching;
      } else {
        out += c;
      }
      break;
    }
  }
  if (state == kCopying)
    out += '\n';
  return out;
}

#endif  // IDSCAN_TEST_REFERENCE_SCANNER_H_
