// Windows writes: a pipe whose reader has gone, and the text formed for a
// console, which wine's console would show the same whatever the line
// ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <string>

#include "guarded_block.h"
#include "sink.h"
#include "utf16-win32.h"
#include "write.h"
#include "write_bounds.h"

// A pipe on Windows may take part of a write and wait for the rest, and a
// cancel then leaves that part (wine's pipes take all or nothing). So the
// program's WriteFile comes here: where a cut is due, it takes that many
// bytes of the write and fails as cancelled; else it is the system's.
static size_t cut_after = 0;
static bool cut_due = false;

static BOOL WINAPI write_file(HANDLE h, LPCVOID p, DWORD n, LPDWORD done,
                              LPOVERLAPPED io) {
  static const auto system_write =
      reinterpret_cast<decltype(&WriteFile)>(reinterpret_cast<void (*)()>(
          GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "WriteFile")));
  if (!cut_due || cut_after >= n)
    return system_write(h, p, n, done, io);
  cut_due = false;
  DWORD part = 0;
  system_write(h, p, static_cast<DWORD>(cut_after), &part, io);
  *done = part;
  SetLastError(ERROR_OPERATION_ABORTED);
  return FALSE;
}

// The import library's pointer to WriteFile, which every call goes through.
#ifdef _WIN64
decltype(&WriteFile) write_file_import asm("__imp_WriteFile") = write_file;
#else
decltype(&WriteFile) write_file_import asm("__imp__WriteFile@20") = write_file;
#endif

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

// Writes `lines` to a descriptor the runtime had in text mode, handing
// over at most a buffer of whole lines at a time, or all at once.
void text_mode_writes(const std::string &lines, const std::string &want,
                      bool with_full_line) {
  const size_t kHandedOver[] = {kSinkSize, lines.size()};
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
          << "a write of " << write.size() << " handing over " << most
          << (with_full_line ? ", a line filling the buffer among them" : "");
      all += write;
    }
    EXPECT_EQ(all, want) << "handing over " << most;
  }
}

// Short lines, more than the buffer holds with their CR LF line ends,
// into a descriptor the runtime had in text mode: each write ends at a
// line end, whether the output side hands over a buffer of whole lines
// or far more at once; and so does a line that alone fills the output
// side's buffer, which goes out whole, its CR LF with it.
TEST(WriteWin32, TextModeWritesEndAtLineEnds) {
  for (const bool with_full_line : {false, true}) {
    std::string lines;
    std::string want;
    for (int i = 0; lines.size() < (1u << 20); i++) {
      const std::string text = with_full_line && i == 1000
                                   ? "\t" + std::string(kSinkSize - 2, 'x')
                                   : "\tline" + std::to_string(i);
      lines += text + "\n";
      want += text + "\r\n";
    }
    text_mode_writes(lines, want, with_full_line);
  }
}

// A write into a text-mode descriptor cut after each of its bytes, CR LF
// cut between the two among them, then cut again with nothing taken, and
// then tried again from where it was cut, as the output side tries it:
// every line comes out once and whole.
TEST(WriteWin32, WriteCutShortAnywhereLeavesLinesWhole) {
  const std::string lines = "\tone\n\ttwo\n";
  const std::string want = "\tone\r\n\ttwo\r\n";
  for (size_t cut = 1; cut < want.size(); cut++) {
    const int fd = open_bounded();
    ASSERT_GE(fd, 0);
    _setmode(fd, _O_TEXT);
    ready_output(fd, kReports);
    const auto *p = reinterpret_cast<const unsigned char *>(lines.data());
    cut_after = cut;
    cut_due = true;
    size_t done;
    EXPECT_EQ(write_some(fd, p, lines.size(), &done), kCutShort);
    cut_after = 0;  // and once more with nothing taken
    cut_due = true;
    size_t none;
    EXPECT_EQ(write_some(fd, p + done, lines.size() - done, &none), kCutShort);
    EXPECT_EQ(none, 0u) << "cut after " << cut << " bytes, then none";
    size_t rest;
    EXPECT_EQ(write_some(fd, p + done, lines.size() - done, &rest), kDone);
    std::string all;
    for (const std::string &write : close_bounded(fd))
      all += write;
    EXPECT_EQ(all, want) << "cut after " << cut << " bytes";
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

// Ends the process, with a status of its own, at a read of a page that
// cannot be read: wine may end a process that crashes with status 0.
LONG WINAPI end_at_access_violation(EXCEPTION_POINTERS *exception) {
  if (exception->ExceptionRecord->ExceptionCode != EXCEPTION_ACCESS_VIOLATION)
    return EXCEPTION_CONTINUE_SEARCH;
  fprintf(stderr, "a read of a page that cannot be read\n");
  fflush(stderr);
  TerminateProcess(GetCurrentProcess(), 3);
  return EXCEPTION_CONTINUE_SEARCH;
}

// Text that ends right before a page that cannot be read, formed batch by
// batch as a console write forms it: no byte past its end is looked at,
// whatever its length and however its last character ends.
TEST(WriteWin32, ConsoleTextReadsNothingPastItsEnd) {
  void *handler = AddVectoredExceptionHandler(1, end_at_access_violation);
  struct Ending {
    std::string text;
    std::wstring shown;
  };
  const Ending kEndings[] = {
      {"\n", L"\r\n"},
      {"\xe6\x97\xa0", L"\u65e0"},
      {"\xd0\xbd\n", L"\u043d\r\n"},
      {"\xe6\x97", L""},  // cut off: shown as the converter shows it
  };
  const size_t kLengths[] = {0,
                             1,
                             kConsoleBatch - 2,
                             kConsoleBatch - 1,
                             kConsoleBatch,
                             3 * kConsoleBatch + 1};
  for (const size_t length : kLengths) {
    for (const Ending &ending : kEndings) {
      const std::string text = std::string(length, 'a') + ending.text;
      const unsigned char *p = guarded_copy(
          reinterpret_cast<const unsigned char *>(text.data()), text.size());
      std::wstring all;
      size_t left = text.size();
      while (left > 0) {
        static wchar_t shown[2 * kConsoleBatch];
        size_t taken;
        all.append(shown, console_text(p, left, shown, &taken));
        ASSERT_GT(taken, 0u) << length << " bytes before the end";
        p += taken;
        left -= taken;
      }
      if (!ending.shown.empty()) {
        EXPECT_EQ(all, std::wstring(length, L'a') + ending.shown)
            << length << " bytes before the end";
      }
    }
  }
  RemoveVectoredExceptionHandler(handler);
}

}  // namespace
