// A string's bytes as the scan core and the output side take them.
#ifndef IDSCAN_TEST_BYTES_H_
#define IDSCAN_TEST_BYTES_H_

#include <string>

inline const unsigned char *bytes(const std::string &s) {
  return reinterpret_cast<const unsigned char *>(s.data());
}

#endif  // IDSCAN_TEST_BYTES_H_
