// The output sink: what a terminal is shown, and that a file or a pipe gets
// every byte as it is.
#include "output.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "read_all.h"

namespace {

using std::string;

const unsigned char *bytes(const string &s) {
  return reinterpret_cast<const unsigned char *>(s.data());
}

// One report line for `text`, handed over in two pieces cut at `cut`.
string line(const string &text, size_t cut, bool escape) {
  FILE *out = tmpfile();
  static Sink sink;
  sink_open(&sink, fileno(out));
  EXPECT_FALSE(sink.escape);  // a file is never a terminal
  sink.escape = escape;
  sink_tab(&sink);
  sink_text(&sink, bytes(text), cut);
  sink_text(&sink, bytes(text) + cut, text.size() - cut);
  sink_end_line(&sink);
  sink_flush(&sink);
  string result = read_all(out);
  fclose(out);
  return result;
}

struct Case {
  string text;
  string shown;  // on a terminal
};

const std::vector<Case> kCases = {
    {"hello.c 1.3 2026-12-01", "hello.c 1.3 2026-12-01"},
    {"a\tb", "a\tb"},  // a tab is left alone
    {"\x1b]0;title\x07\x1b[2J", "^[]0;title^G^[[2J"},
    {"\x01\x08\x1f\x7f", "^A^H^_^?"},
    {"\xc2\x9b"
     "31m",
     "M-^[31m"},
    {"\xc2\x80\xc2\x9f", "M-^@M-^_"},
    {"caf\xc3\xa9 \xc2\xa9 \xe6\x95\xb0", "caf\xc3\xa9 \xc2\xa9 \xe6\x95\xb0"},
    {"\xc2", "\xc2"},
    {"\xc2\xc2\x9b", "\xc2M-^["},
    {"\x9b\xff\xfe\x80", "\x9b\xff\xfe\x80"},  // not UTF-8 C1: unchanged
    {"^[ stays", "^[ stays"},
};

TEST(Sink, TerminalSeesControlsInCaretNotation) {
  for (const Case &c : kCases) {
    for (size_t cut = 0; cut <= c.text.size(); cut++) {
      EXPECT_EQ(line(c.text, cut, true), "\t" + c.shown + "\n")
          << c.text << " cut " << cut;
      EXPECT_EQ(line(c.text, cut, false), "\t" + c.text + "\n")
          << c.text << " cut " << cut;
    }
  }
}

TEST(Sink, LongEscapedTextFillsTheBufferWhole) {
  string text, shown;
  while (shown.size() < 3 * kSinkSize) {
    text += "v\x1b";
    shown += "v^[";
  }
  EXPECT_EQ(line(text, text.size() / 2 + 1, true), "\t" + shown + "\n");
}

TEST(Sink, DiagnosticPathIsEscapedOnATerminal) {
  FILE *out = tmpfile();
  static Sink sink;
  sink_open(&sink, fileno(out));
  sink.escape = true;
  sink_diagnostic(&sink, "a\x1b[2Jb");
  sink.escape = false;
  sink_diagnostic(&sink, "a\x1b[2Jb");
  EXPECT_EQ(read_all(out),
            "could not open a^[[2Jb\ncould not open a\x1b[2Jb\n");
  fclose(out);
}

TEST(VisibleControl, OnlyControlsHaveAForm) {
  char form[4];
  EXPECT_EQ(visible_control('\t', form), 0u);
  EXPECT_EQ(visible_control(' ', form), 0u);
  EXPECT_EQ(visible_control(0xA0, form), 0u);
  EXPECT_EQ(visible_control(0x430, form), 0u);  // a UTF-16 unit on Windows
  ASSERT_EQ(visible_control(0, form), 2u);
  EXPECT_EQ(string(form, 2), "^@");
  ASSERT_EQ(visible_control(0x9F, form), 4u);
  EXPECT_EQ(string(form, 4), "M-^_");
}

}  // namespace
