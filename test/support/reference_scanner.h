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

// What a terminal is shown of reference_scan's output: in each line's text
// (after the leading tab), control bytes but the tab in caret notation, and
// a UTF-8 C1 control (C2 80 to C2 9F) as M-^ and a character.
inline std::string reference_escape(const std::string &lines) {
  std::string out;
  bool lead = true;
  for (size_t i = 0; i < lines.size(); i++) {
    unsigned char c = static_cast<unsigned char>(lines[i]);
    if (lead || c == '\n') {  // the tab that starts a line, the line end
      out += static_cast<char>(c);
      lead = c == '\n';
    } else if (c == 0xC2 && i + 1 < lines.size() &&
               static_cast<unsigned char>(lines[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(lines[i + 1]) <= 0x9F) {
      out += "M-^";
      out += static_cast<char>(static_cast<unsigned char>(lines[++i]) - 0x40);
    } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
      out += '^';
      out += static_cast<char>(c ^ 0x40);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

#endif  // IDSCAN_TEST_REFERENCE_SCANNER_H_
