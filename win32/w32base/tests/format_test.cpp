// wsprintfA's Windows format rules and FormatMessageA's sources, inserts
// and escapes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "text_support.h"
#include "w32base/w32base.h"

namespace {


// Checks text formatting through two helpers that reduce a call to one comparable string. One
// formats with wsprintfA and confirms that the returned count equals the text's length; the other
// calls FormatMessageA and turns a failure into a marker holding the error number. Tests that need
// a particular buffer, such as the length limit, the allocated buffer and the too small one, call
// the functions directly.
template <class... A>
std::string ws(const char* format, A... args) {
  // Larger than the 1023 characters and terminator that wsprintfA writes at most.
  char buffer[1100];
  int n = wsprintfA(buffer, format, args...);
  EXPECT_EQ(n, static_cast<int>(std::string(buffer).size()));
  return buffer;
}

std::string message(DWORD flags, LPCVOID source, DWORD id, va_list* args = nullptr) {
  char buffer[512];
  DWORD n = FormatMessageA(flags, source, id, 0, buffer, sizeof buffer, args);
  // A result of 0 means failure, so error 317 becomes "<error 317>" and can be compared like a
  // text.
  return n ? std::string(buffer, n) : "<error " + std::to_string(GetLastError()) + ">";
}

}  // namespace

TEST(Wsprintf, WindowsFormatRules) {
  EXPECT_EQ(ws("%d|%i", -5, 7), "-5|7");
  // Zero padding goes between sign and digits, and the sign counts towards the width: -42 in width
  // 5 is -0042.
  EXPECT_EQ(ws("[%5d][%-5d][%05d]", 42, 42, -42), "[   42][42   ][-0042]");
  // The # flag adds its prefix to 255 but not to 0.
  EXPECT_EQ(ws("%x %X %#x %#X", 255, 255, 255, 0), "ff FF 0xff 0");
  EXPECT_EQ(ws("%.3d", 7), "007");
  EXPECT_EQ(ws("%lu %ld", 4294967295u, -1), "4294967295 -1");  // l is 32 bits
  // h keeps the low 16 bits: 65535 reads as -1 when signed, and 65537 leaves 1.
  EXPECT_EQ(ws("%hd %hu", 65535, 65537), "-1 1");
  EXPECT_EQ(ws("%I64d %I64u", -1LL, 9223372036854775808ULL), "-1 9223372036854775808");
  EXPECT_EQ(ws("%s|%.2s|%5s|%-4s|", "abc", "abc", "ab", "ab"), "abc|ab|   ab|ab  |");
  EXPECT_EQ(ws("%s", static_cast<const char*>(nullptr)), "(null)");
  EXPECT_EQ(ws("%c%c", 'O', 'K'), "OK");
  // An unknown conversion loses its percent sign and prints its letter.
  EXPECT_EQ(ws("100%% %q"), "100% q");
  // In this narrow function %S takes a UTF-16 string and converts it to code page 932.
  EXPECT_EQ(ws("%S", u"\u65e5\u672c"), cp932("日本"));
  EXPECT_EQ(ws("%ls|%hs", u"w", "a"), "w|a");
}

TEST(Wsprintf, OutputStopsAt1023Characters) {
  std::string big(2000, 'a');
  char buffer[1100];
  EXPECT_EQ(wsprintfA(buffer, "%s", big.c_str()), 1023);
  EXPECT_EQ(std::string(buffer), big.substr(0, 1023));
}

TEST(Messages, SystemMessagesInJapanese) {
  const DWORD system = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  EXPECT_EQ(message(system, nullptr, ERROR_FILE_NOT_FOUND), cp932("指定されたファイルが見つかりません。\r\n"));
  EXPECT_EQ(message(system, nullptr, ERROR_SHARING_VIOLATION),
            cp932("プロセスはファイルにアクセスできません。別のプロセスが使用中です。\r\n"));
  // Every error the layer names in its header has a text.
  for (DWORD id : {0u, 2u, 3u, 5u, 6u, 8u, 18u, 32u, 80u, 87u, 112u, 122u, 126u, 127u, 145u, 158u, 183u, 234u,
                   259u, 1114u, 1300u, 1450u, 1813u}) {
    // rfind with position 0 tests only the start of the text: it gives 0 for an error marker and
    // npos otherwise.
    EXPECT_NE(message(system, nullptr, id).rfind("<error", 0), 0u) << id;
  }
  EXPECT_EQ(message(system, nullptr, 99999), "<error 317>");
  // The width mask drops the line break that ends the plain system text.
  EXPECT_EQ(message(system | FORMAT_MESSAGE_MAX_WIDTH_MASK, nullptr, ERROR_ACCESS_DENIED),
            cp932("アクセスが拒否されました。"));
}

TEST(Messages, InsertsAndEscapes) {
  // Each slot holds a pointer or a number; the insert's format decides how it is read, so %1
  // without a format needs a string pointer.
  DWORD_PTR values[] = {reinterpret_cast<DWORD_PTR>("disk"), 5, 255};
  // With the argument array flag, the va_list pointer parameter is taken as a pointer to this
  // array.
  auto* array = reinterpret_cast<va_list*>(values);
  const DWORD fromString = FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY;
  // An insert may carry a printf format between exclamation marks: %3!04x! prints 255 as 00ff. %n
  // gives a line break and %0 ends the text at once.
  struct Case {
    const char* text;
    std::string expected;
  } cases[] = {
      {"%1 is %2!d!%n", "disk is 5\r\n"},
      {"%3!04x!-%1", "00ff-disk"},
      {"a%tb%%c%.%!", "a\tb%c.!"},
      {"stop%0here", "stop"},
      {"%1%1", "diskdisk"},
  };
  for (const auto& c : cases) EXPECT_EQ(message(fromString, c.text, 0, array), c.expected) << c.text;
  EXPECT_EQ(message(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_IGNORE_INSERTS, "keep %1 and %2!d!", 0),
            "keep %1 and %2!d!");
}

TEST(Messages, BuffersAndModules) {
  // With the allocate flag the buffer argument is the address of this pointer, hence the cast in
  // the call; the caller releases the result with LocalFree.
  char* allocated = nullptr;
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER, "allocated", 0, 0,
                           reinterpret_cast<LPSTR>(&allocated), 0, nullptr);
  ASSERT_EQ(n, 9u);
  EXPECT_STREQ(allocated, "allocated");
  LocalFree(allocated);

  // The text needs 9 bytes with its terminator; with 4 the call fails rather than returning a cut
  // text.
  char small[4];
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_STRING, "too long", 0, 0, small, sizeof small, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  // Must be set before LoadLibraryA, which finds the test module through it.
  setenv("ZUN_MODULE_PATH", ZUN_TEST_OUT_DIR "/modules", 1);
  HMODULE module = LoadLibraryA("ZunFakeA");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(message(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS, module, 100), "hello");
  // A module without the message falls back to the system's when asked to.
  EXPECT_EQ(message(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, module,
                    ERROR_INVALID_HANDLE),
            cp932("ハンドルが無効です。\r\n"));
  FreeLibrary(module);
}
