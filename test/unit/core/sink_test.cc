// The core's sink: what a terminal is shown, that a file or a pipe gets
// every byte as it is, and that text stops where the room does. Links with
// the core library alone.
#include "sink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytes.h"
#include "core_output.h"

namespace {

using std::string;

// One report line for `text`, handed over in two pieces cut at `cut`, the
// sink emptied whenever it has less than `room` bytes of room.
string line(const string &text, size_t cut, bool escape, size_t room = 0) {
  static Sink sink;
  sink_start(&sink, escape);
  string out;
  sink.used = room_start(room);
  EXPECT_TRUE(sink_tab(&sink));
  for (const auto &piece : {std::make_pair(size_t{0}, cut),
                            std::make_pair(cut, text.size() - cut)}) {
    size_t taken = 0;
    while ((taken += sink_text(&sink, bytes(text) + piece.first + taken,
                               piece.second - taken)) < piece.second)
      take_out(&sink, &out, room);
  }
  while (!sink_end_line(&sink))
    take_out(&sink, &out, room);
  take_out(&sink, &out, room);
  return out;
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

TEST(Sink, TextStopsWhereTheRoomDoes) {
  // A form is never split: with four bytes of room or more, every text
  // comes out whole; with less, unescaped text does.
  for (size_t room = 1; room <= 9; room++) {
    for (const Case &c : kCases) {
      if (room >= 4) {
        EXPECT_EQ(line(c.text, 1, true, room), "\t" + c.shown + "\n")
            << c.text << " room " << room;
      }
      EXPECT_EQ(line(c.text, 1, false, room), "\t" + c.text + "\n")
          << c.text << " room " << room;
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

TEST(Sink, FullSinkTakesNothing) {
  static Sink sink;
  sink_start(&sink, false);
  sink.used = kSinkSize;
  EXPECT_FALSE(sink_tab(&sink));
  EXPECT_FALSE(sink_end_line(&sink));
  EXPECT_EQ(sink_text(&sink, bytes("abc"), 3), 0u);
  EXPECT_EQ(sink_reserve(&sink, 1), nullptr);
  sink.used = kSinkSize - 1;  // a held C2 and its line end need two
  sink.escape = true;
  EXPECT_EQ(sink_text(&sink, bytes("\xc2"), 1), 1u);
  EXPECT_FALSE(sink_end_line(&sink));
  EXPECT_EQ(sink.used, kSinkSize - 1);
}

// A text is handed over as a span only where its line, a tab, the text and
// a line end, could never fit the buffer: one that fills it exactly is
// copied. An escaping sink copies every text.
TEST(Sink, SpanOnlyForALineLongerThanTheBuffer) {
  static Sink sink;
  sink_start(&sink, false);
  EXPECT_FALSE(sink_takes_span(&sink, kSinkSize - 2));
  EXPECT_TRUE(sink_takes_span(&sink, kSinkSize - 1));
  sink_start(&sink, true);
  EXPECT_FALSE(sink_takes_span(&sink, 2 * kSinkSize));
}

TEST(VisibleControl, OnlyControlsHaveAForm) {
  char form[4];
  EXPECT_EQ(visible_control('\t', form), 0u);
  EXPECT_EQ(visible_control(' ', form), 0u);
  EXPECT_EQ(visible_control(0xA0, form), 0u);
  EXPECT_EQ(visible_control(0x430, form), 0u);  // past a byte
  ASSERT_EQ(visible_control(0, form), 2u);
  EXPECT_EQ(string(form, 2), "^@");
  ASSERT_EQ(visible_control(0x9F, form), 4u);
  EXPECT_EQ(string(form, 4), "M-^_");
}

}  // namespace
