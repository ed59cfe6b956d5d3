// A file's road: scan_stream reading a real file in blocks and writing
// through the output side.
#include "scanner.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "reference_scanner.h"
#include "road.h"
#include "scan_cases.h"
#include "sizes.h"

namespace {

using std::string;

// Runs scan_stream over `input` held in a real file, as the driver would.
string scan_file(const string &input) {
  FILE *in = file_holding(input);
  Input file = {fileno(in)};
  Course course;
  size_t left;
  const string result = scan_to_file(&file, &course, &left);
  EXPECT_EQ(course, kNextPath);
  EXPECT_EQ(left, 0u);  // everything found is out
  fclose(in);
  return result;
}

TEST(ScanStream, StateTable) {
  for (const ScanCase &c : kScanCases)
    EXPECT_EQ(scan_file(c.input), c.output) << "input: " << c.input;
}

TEST(ScanStream, MarkerAcrossReadBoundary) {
  // The marker starts at every offset from five bytes before to one after
  // the end of the first read.
  for (size_t back = 0; back <= 5; back++) {
    string input(kBlockSize - back, 'x');
    input += "@(#)ab";
    EXPECT_EQ(scan_file(input), "\tab\n") << back;
    // A terminator right at the boundary, and a text running across it.
    EXPECT_EQ(scan_file(input + "\n@(#)c"), "\tab\n\tc\n") << back;
  }
  // Partial markers that end a read must not turn into false markers.
  for (const char *tail : {"@", "@(", "@(#"}) {
    string input(kBlockSize - strlen(tail), 'x');
    input += tail;
    EXPECT_EQ(scan_file(input + "x)"), "") << tail;
    EXPECT_EQ(scan_file(input + "@(#)y"), "\ty\n") << tail;
  }
}

TEST(ScanStream, LongTextIsWrittenWhole) {
  string text;
  for (size_t i = 0; text.size() < 3 * kBlockSize + kSinkSize + 7; i++)
    text += static_cast<char>('a' + i % 26);
  EXPECT_EQ(scan_file("@(#)" + text), "\t" + text + "\n");
  EXPECT_EQ(scan_file("@(#)" + text + "\r@(#)z"), "\t" + text + "\n\tz\n");
}

TEST(ScanStream, ManyShortLinesFillTheOutputBuffer) {
  string input, expected;
  for (int i = 0; expected.size() < 3 * kSinkSize; i++) {
    input += "@(#)m 1." + std::to_string(i) + "\n";
    expected += "\tm 1." + std::to_string(i) + "\n";
  }
  EXPECT_EQ(scan_file(input), expected);
}

TEST(ScanStream, EachCallStartsAfresh) {
  // A marker begun at the end of one file is not finished by the next.
  EXPECT_EQ(scan_file("x@("), "");
  EXPECT_EQ(scan_file("#)y"), "");
}

}  // namespace
