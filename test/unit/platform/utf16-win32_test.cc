// Windows names reach the open as they were named, valid Unicode or not:
// the command line's UTF-16 becomes WTF-8 and then UTF-16 again.
#include "utf16-win32.h"

#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <string>
#include <vector>

#include "input.h"

namespace {

using std::wstring;

std::string wtf8(const wstring &name) {
  static char out[1024];
  const size_t n = wtf8_from_utf16(name.c_str(), out, sizeof out);
  return n == 0 ? "(did not fit)" : std::string(out, n - 1);
}

wstring utf16(const std::string &bytes) {
  static wchar_t out[1024];
  const size_t n = utf16_from_wtf8(bytes.c_str(), out, 1024);
  return n == 0 ? L"(did not fit)" : wstring(out, n - 1);
}

TEST(Wtf8, EveryNameComesBackAsItWas) {
  struct Case {
    wstring name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {L"plain.bin", "plain.bin"},
      {L"caf\u00e9-\u6570", "caf\xc3\xa9-\xe6\x95\xb0"},
      {L"pair-\xD83D\xDE00", "pair-\xf0\x9f\x98\x80"},
      {L"sur\xD800.bin", "sur\xed\xa0\x80.bin"},
      {L"low\xDC00", "low\xed\xb0\x80"},
      {L"\xDC00\xD800", "\xed\xb0\x80\xed\xa0\x80"},  // reversed: no pair
      {L"end\xD800", "end\xed\xa0\x80"},
      // The first three-byte forms, whose lead byte E0 carries no bits.
      {L"\u0800", "\xe0\xa0\x80"},
      {L"a\u0abc-\u0fff", "a\xe0\xaa\xbc-\xe0\xbf\xbf"},
      {L"\u07ff\u0800", "\xdf\xbf\xe0\xa0\x80"},
      // Two lone high surrogates in a row, and lone lows, are no pair.
      {L"\xD800\xD800", "\xed\xa0\x80\xed\xa0\x80"},
      {L"hi\xDBFF\xDBFF.bin", "hi\xed\xaf\xbf\xed\xaf\xbf.bin"},
      {L"\xDFFF\xDC00", "\xed\xbf\xbf\xed\xb0\x80"},
      {L"\xDBFF\xDFFF", "\xf4\x8f\xbf\xbf"},  // the last pair
  };
  for (const Case &c : cases) {
    EXPECT_EQ(wtf8(c.name), c.bytes);
    EXPECT_EQ(utf16(c.bytes), c.name);
  }
}

TEST(Wtf8, TooLittleRoomConvertsNothing) {
  char out[4];
  EXPECT_EQ(wtf8_from_utf16(L"\x6570\x6570", out, sizeof out), 0u);
  wchar_t wide[2];
  EXPECT_EQ(utf16_from_wtf8("abc", wide, 2), 0u);
}

// The text of the file open_input opens for `name`, or why none.
std::string text_opened(const wstring &name) {
  Input in;
  if (open_input(wtf8(name).c_str(), &in) != kDone)
    return "(not opened)";
  char buf[64];
  const int n = _read(in.fd, buf, sizeof buf);
  close_input(&in);
  return n < 0 ? "(not read)" : std::string(buf, static_cast<size_t>(n));
}

// A name with a lone surrogate opens that file, not the one whose name has
// U+FFFD in its place. wine makes no such name: there the conversions
// above stand for it.
TEST(Wtf8, LoneSurrogateOpensItsOwnFile) {
  const wstring lone = L"sur\xD800.bin";
  const wstring replaced = L"sur\xFFFD.bin";
  for (const wstring &name : {lone, replaced}) {
    HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && name == lone)
      GTEST_SKIP() << "the file system takes no such name (wine's does not)";
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const std::string text = name == lone ? "lone" : "replaced";
    DWORD written;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written,
              nullptr);
    CloseHandle(h);
  }
  EXPECT_EQ(text_opened(lone), "lone");
  EXPECT_EQ(text_opened(replaced), "replaced");
  DeleteFileW(lone.c_str());
  DeleteFileW(replaced.c_str());
}

}  // namespace
