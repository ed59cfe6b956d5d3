// The behaviour a user sees, one row per rule of the state table: held
// against the core block by block and against a file's whole road.
#ifndef IDSCAN_TEST_SCAN_CASES_H_
#define IDSCAN_TEST_SCAN_CASES_H_

#include <string>
#include <vector>

struct ScanCase {
  std::string input;
  std::string output;
};

inline std::string S(const char *s, size_t n) { return std::string(s, n); }

const std::vector<ScanCase> kScanCases = {
    {"", ""},
    {"@(#)", "\t\n"},
    {"@(#)abc", "\tabc\n"},
    {"x@(#)abc\ndef", "\tabc\n"},
    {"@(#)a\r\nb", "\ta\n"},
    {S("@(#)a\0b@(#)c", 12), "\ta\n\tc\n"},
    {"@(#)a\n@(#)b\n", "\ta\n\tb\n"},
    {"@@(#)a", "\ta\n"},
    {"@(@(#)b", "\tb\n"},
    {"@(#@(#)c", "\tc\n"},
    {"@(#)@(#)x", "\t@(#)x\n"},
    {"@(#)a @(#)b\n", "\ta @(#)b\n"},
    {"@(#))z", "\t)z\n"},
    {"@(#\n)x", ""},
    {"@ (#)x", ""},
    {"@(##)x", ""},
    {"@((#)y", ""},
    {S("\0@(#)q", 6), "\tq\n"},
    {"@(#)\xff\xfe\x01z\n", "\t\xff\xfe\x01z\n"},
    {"@(#)a\x1a"
     "b",
     "\ta\x1a"
     "b\n"},
    {"@(#)a\"b>c\\d", "\ta\"b>c\\d\n"},
    {"@(#)a\tb", "\ta\tb\n"},
    {S("@(#)\0", 5), "\t\n"},
    {"@(#)\n", "\t\n"},
    {"@(#)\r", "\t\n"},
    {"\n@(#)a\r@(#)b", "\ta\n\tb\n"},
    {"@(#)v1\n\n\n@(#)v2", "\tv1\n\tv2\n"},
    {"@@@@(#)a", "\ta\n"},
    {"@(#", ""},
    {"@(", ""},
    {"@", ""},
};

#endif  // IDSCAN_TEST_SCAN_CASES_H_
