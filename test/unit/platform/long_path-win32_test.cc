// Paths too long for Windows' plain form are opened by their extended form.
#include "long_path-win32.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

using std::wstring;

wstring openable(const wstring &path) {
  static wchar_t out[kMaxWidePath];
  return openable_path(path.c_str(), out, kMaxWidePath);
}

TEST(OpenablePath, LongPathsTakeTheExtendedForm) {
  wchar_t cwd[MAX_PATH * 4];
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH * 4, cwd), 0u);
  const wstring here = cwd;  // such as Z:\tmp\x
  const wstring drive = here.substr(0, 2);
  // A drive other than the current one: its current folder is its root.
  const wstring other = drive == L"C:" ? L"D:" : L"C:";
  const wstring deep(300, L'd');
  struct Case {
    wstring path, want;
  };
  const std::vector<Case> cases = {
      {L"C:\\" + deep + L"\\f", L"\\\\?\\C:\\" + deep + L"\\f"},
      {other + deep + L"\\f", L"\\\\?\\" + other + L"\\" + deep + L"\\f"},
      {deep + L"\\f", L"\\\\?\\" + here + L"\\" + deep + L"\\f"},
      {L"\\" + deep + L"\\f", L"\\\\?\\" + drive + L"\\" + deep + L"\\f"},
      {L"\\\\server\\share\\" + deep + L"\\f",
       L"\\\\?\\UNC\\server\\share\\" + deep + L"\\f"},
      {L"C:/" + deep + L"/f", L"\\\\?\\C:\\" + deep + L"\\f"},
      {L"C:\\a\\.\\b\\..\\" + deep + L"\\f", L"\\\\?\\C:\\a\\" + deep + L"\\f"},
      // Already extended, or a device: left exactly as given.
      {L"\\\\?\\C:\\" + deep + L"\\.\\f", L"\\\\?\\C:\\" + deep + L"\\.\\f"},
      {L"\\\\.\\pipe\\" + deep, L"\\\\.\\pipe\\" + deep},
      // Short enough: left as given.
      {L"C:\\short\\f", L"C:\\short\\f"},
      {L"f", L"f"},
      {L"..\\f", L"..\\f"},
      {L"C:/a/./f", L"C:/a/./f"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(openable(c.path), c.want)
        << std::string(c.path.begin(), c.path.end());
}

TEST(OpenablePath, PlainLimitIsTheAbsoluteLength) {
  // 259 units and a NUL fit the plain form; one more does not.
  const wstring fits = L"C:\\" + wstring(MAX_PATH - 1 - 3, L'x');
  EXPECT_EQ(openable(fits), fits);
  EXPECT_EQ(openable(fits + L"x"), L"\\\\?\\" + fits + L"x");
}

}  // namespace
