#include "io/host/windows/process_windows.h"

#include <gtest/gtest.h>

#include <string_view>

namespace io::host {
namespace {

// The program's name as Windows parses it: up to the closing quote, or up to a blank or tab;
// the rest stays exactly as typed.
TEST(TailAfterProgramNameTest, TheNameEndsAsWindowsParsesIt) {
  struct Case {
    std::wstring_view line;
    std::wstring_view tail;
  };
  const Case cases[] = {
      {L"fenwold.exe in out", L" in out"},
      {L"fenwold in   out  ", L" in   out  "},
      {L"fenwold\tin out", L"\tin out"},
      {L"\"C:\\Program Files\\fenwold.exe\" in out", L" in out"},
      {L"\"C:\\dir\\fenwold\"in out", L"in out"},
      {L"fenwold \"a b\" \"c\td\"", L" \"a b\" \"c\td\""},
      {L"fenwold.exe", L""},
      {L"\"fenwold.exe", L""},
      {L"", L""},
      {L"fenwold \x0444\x0430\x0439\x043B.txt out", L" \x0444\x0430\x0439\x043B.txt out"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TailAfterProgramName(c.line), c.tail);
  }
}

}  // namespace
}  // namespace io::host
