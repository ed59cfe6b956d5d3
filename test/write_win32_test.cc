// Windows writes: a pipe whose reader has gone, and the text formed for a
// console, which wine's console would show the same whatever the line
// ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <string.h>
#include <windows.h>

#include <string>

#include "utf16-win32.h"
#include "write.h"
#include "write_bounds.h"

namespace {

// A reader that has closed before the write (ERROR_NO_DATA), and one that
// closes while the write waits on a full pipe (ERROR_BROKEN_PIPE).
HANDLE reading_end;

DWORD WINAPI close_reading_end(void *) {
  Sleep(200);
  CloseHandle(reading_end);
  return 0;
}

TEST(WriteWin32, PipeWithoutReaderMeansTheReaderHasGone) {
  static unsigned char lines[1 << 20];
  memset(lines, '\n', sizeof lines);
  for (const bool while_waiting : {false, true}) {
    HANDLE write_end;
    ASSERT_TRUE(CreatePipe(&reading_end, &write_end, nullptr, 4096));
    HANDLE closer = nullptr;
    if (while_waiting)
      closer = CreateThread(nullptr, 0, close_reading_end, nullptr, 0, nullptr);
    else
      CloseHandle(reading_end);
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(write_end), 0);
    ASSERT_GE(fd, 0);
    size_t done;
    EXPECT_EQ(write_some(fd, lines, sizeof lines, &done), kReaderGone)
        << (while_waiting ? "closed while the write waits" : "closed before");
    _close(fd);
    if (closer != nullptr) {
      WaitForSingleObject(closer, INFINITE);
      CloseHandle(closer);
    }
  }
}

// Short lines, more than the buffer holds with their CR LF line ends,
// into a descriptor the runtime had in text mode: each write ends at a
// line end, whether the output side hands over a buffer of whole lines
// or far more at once.
TEST(WriteWin32, TextModeWritesEndAtLineEnds) {
  std::string lines;
  std::string want;
  for (int i = 0; lines.size() < (1u << 20); i++) {
    const std::string text = "\tline" + std::to_string(i);
    lines += text + "\n";
    want += text + "\r\n";
  }
  const size_t kHandedOver[] = {64 * 1024, lines.size()};
  for (const size_t most : kHandedOver) {
    const int fd = open_bounded();
    ASSERT_GE(fd, 0);
    _setmode(fd, _O_TEXT);
    ready_output(fd, kReports);
    const auto *p = reinterpret_cast<const unsigned char *>(lines.data());
    for (size_t at = 0; at < lines.size();) {
      size_t n = lines.size() - at;
      if (n > most)
        n = lines.rfind('\n', at + most - 1) + 1 - at;  // whole lines
      size_t done;
      ASSERT_EQ(write_some(fd, p + at, n, &done), kDone);
      at += done;
    }
    std::string all;
    for (const std::string &write : close_bounded(fd)) {
      EXPECT_EQ(write.substr(write.size() - 2), "\r\n")
          << "a write of " << write.size() << " handing over " << most;
      all += write;
    }
    EXPECT_EQ(all, want) << "handing over " << most;
  }
}

std::wstring shown_for(const std::string &text, size_t *taken) {
  static wchar_t shown[2 * kConsoleBatch];
  const size_t used =
      console_text(reinterpret_cast<const unsigned char *>(text.data()),
                   text.size(), shown, taken);
  return std::wstring(shown, used);
}

TEST(WriteWin32, ConsoleTextIsUtf16WithCrLf) {
  struct Row {
    std::string text;
    std::wstring shown;
  };
  const Row kRows[] = {
      {"could not open a\n", L"could not open a\r\n"},
      {"\n\n", L"\r\n\r\n"},
      {"no\xd0\xbd\xd0\xb5\xd1\x82 \xe6\x97\xa0\n",
       L"no\u043d\u0435\u0442 \u65e0\r\n"},
      {"tab\tand ^[ stay\n", L"tab\tand ^[ stay\r\n"},
  };
  for (const Row &row : kRows) {
    size_t taken;
    EXPECT_EQ(shown_for(row.text, &taken), row.shown) << row.text;
    EXPECT_EQ(taken, row.text.size()) << row.text;
  }
}

TEST(WriteWin32, ConsoleTextIsCutBetweenCharacters) {
  // A three-byte character across the batch's end goes whole into the next.
  const std::string text =
      std::string(kConsoleBatch - 1, 'a') + "\xe6\x97\xa0\n";
  size_t taken;
  const std::wstring first = shown_for(text, &taken);
  EXPECT_EQ(taken, kConsoleBatch - 1);
  EXPECT_EQ(first, std::wstring(kConsoleBatch - 1, L'a'));
  size_t rest_taken;
  EXPECT_EQ(shown_for(text.substr(taken), &rest_taken), L"\u65e0\r\n");
}

}  // namespace
