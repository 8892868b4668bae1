// Scheme checks and joins of a base with a relative name, with the
// %HOST%, %HOSTNAME% and %BASE% keywords, through the library's exports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "q9tvura0/q9tvura0.h"

namespace {

struct SchemeCase {
  const char* name;
  INT expected;
};

TEST(UraChkProtcol, GivesTheBitOfHttpHttpsAndFileOnly) {
  const SchemeCase cases[] = {
      {"HTTP://host/a", URA_SCHEME_HTTP},
      {"http:", URA_SCHEME_HTTP},
      {"   https://host/", URA_SCHEME_HTTPS},
      {"HtTpS:x", URA_SCHEME_HTTPS},
      {"FILE:///c:/x", URA_SCHEME_FILE},
      {"  file:", URA_SCHEME_FILE},
      {"FTP://host/a", -1},
      {"gopher://host/", -1},
      {"http//host", -1},
      {"HTTP", -1},
      {"\thttp://host/", -1},  // only spaces are blanks
      {"C:\\forms\\a.pmd", -1},
      {"", -1},
      {"     ", -1},
  };
  for (const SchemeCase& c : cases) {
    EXPECT_EQ(UraChkProtcol(c.name, 0), c.expected) << c.name;
    EXPECT_EQ(UraChkProtcol(c.name, 12345), c.expected) << "second argument is ignored: " << c.name;
  }
  EXPECT_EQ(UraChkProtcol(nullptr, 0), -1);
}

struct JoinCase {
  const char* base;
  const char* relative;
  INT mode;
  const char* makeUrl;   // UraMakeURL's result
  const char* makePath;  // UraMakePath's result, when it differs (else null)
};

std::string join(decltype(&UraMakeURL) fn, const char* base, const char* relative, INT mode, INT* result = nullptr,
                 DWORD* needed = nullptr) {
  char buffer[512];
  std::memset(buffer, 'x', sizeof buffer);
  DWORD length = 0;
  const INT r = fn(base, relative, buffer, sizeof buffer, &length, mode);
  if (result) *result = r;
  if (needed) *needed = length;
  EXPECT_EQ(r, URA_MAKE_OK) << base << " + " << relative;
  EXPECT_EQ(length, std::strlen(buffer) + 1);
  return buffer;
}

TEST(UraMakeURL, JoinsAndExpandsKeywords) {
  const JoinCase cases[] = {
      // Keywords take parts of the base: host, port part, rest.
      {"http://srv:81/d/", "http://%HOST%/cgi/x", 0, "http://srv:81/cgi/x", nullptr},
      {"http://srv:81/d/", "http://%HOSTNAME%/cgi/x", 0, "http://srv/cgi/x", nullptr},
      {"http://srv:81/d/", "http://%BASE%f", 0, "http://srv:81/d/f", nullptr},
      {"http://srv/d/?q=1", "https://%HOST%%HOSTNAME%", 0, "https://srvsrv", nullptr},
      // A relative name is appended to the whole base, keywords expanded.
      {"http://srv:81/d/", "%BASE%", 0, "http://srv:81/d/srv:81/d/", nullptr},
      {"http://srv/d/", "f.pmd", 0, "http://srv/d/f.pmd", nullptr},
      {"http://srv/d", "f.pmd", 0, "http://srv/df.pmd", nullptr},  // no separator added
      // Lower-case keywords and mode 1 leave the text as it stands.
      {"http://srv:81/d/", "http://%host%/x", 0, "http://%host%/x", nullptr},
      {"http://srv:81/d/", "http://%HOST%/x", URA_MAKE_VERBATIM, "http://%HOST%/x", nullptr},
      {"http://srv:81/d/", "%BASE%", URA_MAKE_VERBATIM, "http://srv:81/d/%BASE%", nullptr},
      {"http://srv:81/d/", "%HOST", 0, "http://srv:81/d/%HOST", nullptr},
      // A base without "//" has no host; %BASE% is the base less its scheme.
      {"http:srv/d/", "http://%HOST%/x", 0, "http:///x", nullptr},
      {"http:srv/d/", "FTP:%BASE%", 0, "FTP:srv/d/", nullptr},
      {"C:\\forms\\", "%HOSTNAME%a", 0, "C:\\forms\\a", nullptr},
      {"C:\\forms\\", "%BASE%", 0, "C:\\forms\\C:\\forms\\", nullptr},
      // Two backslashes open an authority as "//" does.
      {"\\\\srv:9\\share\\", "file:%HOST%|%HOSTNAME%|%BASE%", 0, "file:srv:9|srv|srv:9\\share\\", nullptr},
      // Every one of the five schemes makes the relative name absolute.
      {"http://srv/", "gopher://g/%HOST%", 0, "gopher://g/srv", nullptr},
      // Drives and "//" are absolute only for UraMakePath.
      {"http://srv/d/", "C:\\x\\%HOSTNAME%", 0, "http://srv/d/C:\\x\\srv", "C:\\x\\srv"},
      {"http://srv/d/", "//other/%HOST%", 0, "http://srv/d///other/srv", "//other/srv"},
      {"http://srv/d/", "\\\\other\\f", 0, "http://srv/d/\\\\other\\f", "\\\\other\\f"},
      {"C:\\a\\", "d:x", 0, "C:\\a\\d:x", "d:x"},
      // Blanks before either name are skipped; one name alone is the result
      // without expansion.
      {"   http://srv/", "  f", 0, "http://srv/f", nullptr},
      {"", "  http://%HOST%/", 0, "http://%HOST%/", nullptr},
      {"  %BASE%", "   ", 0, "%BASE%", nullptr},
      {"", "", 0, "", nullptr},
  };
  for (const JoinCase& c : cases) {
    EXPECT_EQ(join(UraMakeURL, c.base, c.relative, c.mode), c.makeUrl) << c.base << " + " << c.relative;
    EXPECT_EQ(join(QWebMakeURL, c.base, c.relative, c.mode), c.makeUrl) << c.base << " + " << c.relative;
    EXPECT_EQ(join(UraMakePath, c.base, c.relative, c.mode), c.makePath ? c.makePath : c.makeUrl)
        << c.base << " + " << c.relative;
  }
}

TEST(UraMakeURL, DoubleByteCharactersDoNotEndTheAuthority) {
  // 0x95 0x5C is one character whose second byte is a backslash.
  const std::string base = "http://\x95\x5Cz:7/d/";
  EXPECT_EQ(join(UraMakeURL, base.c_str(), "http://%HOSTNAME%/", 0), "http://\x95\x5Cz/");
  EXPECT_EQ(join(UraMakeURL, base.c_str(), "http://%HOST%/", 0), "http://\x95\x5Cz:7/");
}

TEST(UraMakeURL, MissingNamesCountAsEmpty) {
  EXPECT_EQ(join(UraMakeURL, nullptr, "http://%HOST%/a", 0), "http://%HOST%/a");
  EXPECT_EQ(join(UraMakePath, "C:\\x\\", nullptr, 0), "C:\\x\\");
}

TEST(UraMakeURL, BadArgumentsGiveMinusOne) {
  char buffer[8] = "keep";
  DWORD needed = 99;
  EXPECT_EQ(UraMakeURL("a", "b", nullptr, 8, nullptr, 0), URA_MAKE_BAD_ARGUMENTS);
  EXPECT_EQ(UraMakeURL(nullptr, nullptr, buffer, sizeof buffer, &needed, 0), URA_MAKE_BAD_ARGUMENTS);
  EXPECT_EQ(buffer[0], '\0') << "a given buffer is made empty first";
  EXPECT_EQ(needed, 99u);
}

struct ShortCase {
  const char* base;
  const char* relative;
  DWORD size;
  INT result;
  DWORD needed;
  const char* output;  // what the buffer holds afterwards
};

TEST(UraMakeURL, ShortOutputHoldsTheItemsThatFitted) {
  const ShortCase cases[] = {
      // 25 characters into 10 bytes: the base (17) does not fit, nothing after it does.
      {"http://srv:81/dd/", "abcdefgh", 10, URA_MAKE_TOO_SMALL, 26, ""},
      {"http://a/", "bcdefghijklmnop", 10, URA_MAKE_TOO_SMALL, 25, "http://a/"},
      {"http://a/", "b", 11, URA_MAKE_OK, 11, "http://a/b"},
      {"http://a/", "b", 10, URA_MAKE_TOO_SMALL, 11, "http://a/"},
      // A keyword's replacement is one item.
      {"http://srvname/", "x%HOSTNAME%y", 18, URA_MAKE_TOO_SMALL, 25, "http://srvname/x"},
      // One name alone is copied only whole.
      {"", "0123456789", 10, URA_MAKE_TOO_SMALL, 11, ""},
      {"", "012345678", 10, URA_MAKE_OK, 10, "012345678"},
      {"", "", 0, URA_MAKE_OK, 1, nullptr},
  };
  for (const ShortCase& c : cases) {
    std::vector<char> buffer(c.size + 8, '#');
    DWORD needed = 0;
    EXPECT_EQ(UraMakeURL(c.base, c.relative, buffer.data(), c.size, &needed, 0), c.result) << c.relative;
    EXPECT_EQ(needed, c.needed) << c.relative;
    if (c.output) {
      EXPECT_STREQ(buffer.data(), c.output) << c.relative;
    }
    for (size_t i = c.size; i < buffer.size(); ++i)
      ASSERT_EQ(buffer[i], '#') << "written past the size: " << c.relative;
  }
}

TEST(UraMakeURL, ZeroSizeOrNoBufferWritesNothingAndGivesTheLength) {
  char buffer[4] = {'#', '#', '#', '#'};
  DWORD needed = 0;
  EXPECT_EQ(UraMakeURL("http://a/", "b", buffer, 0, &needed, 0), URA_MAKE_TOO_SMALL);
  EXPECT_EQ(needed, 11u);
  EXPECT_EQ(buffer[0], '#') << "a buffer of size 0 receives no terminator";
  needed = 0;
  EXPECT_EQ(UraMakePath("http://a/", "%BASE%", nullptr, 500, &needed, 0), URA_MAKE_TOO_SMALL);
  EXPECT_EQ(needed, 12u);
}

}  // namespace
