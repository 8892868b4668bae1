// DrawTextA: CP932 text laid out in a rectangle, in lines broken at line
// ends (and at words with DT_WORDBREAK), aligned, tab-expanded, with "&"
// prefixes underlining the next character. Everything is measured and drawn
// through the layer's own text calls, in logical units.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gdi_internal.h"

namespace {

// A piece of a line: text drawn at x logical units from the line's start.
struct Piece {
  std::string text;
  int x = 0;
  int underline = -1;  // byte offset in text of a prefixed character
};

struct Line {
  std::vector<Piece> pieces;
  int width = 0;
};

// A unit the line breaker keeps whole: a run of spaces, a tab, a line end,
// a run of single-byte non-spaces, or one double-byte character (Japanese
// text breaks between any two of its characters).
struct Token {
  enum Kind { Space, Tab, Newline, Word } kind;
  std::string text;
  int underline = -1;
};

bool isLead(unsigned char b) { return IsDBCSLeadByteEx(932, b) != 0; }

std::vector<Token> tokenize(const std::string& text, UINT format) {
  std::vector<Token> out;
  const bool prefixes = !(format & DT_NOPREFIX), single = format & DT_SINGLELINE;
  auto append = [&](Token::Kind kind, std::string piece, bool prefixed) {
    const bool joins = !out.empty() && out.back().kind == kind && (kind == Token::Space || kind == Token::Word) &&
                       !(piece.size() == 2 || (out.back().text.size() >= 2 && isLead(out.back().text[0])));
    if (!joins) out.push_back({kind, "", -1});
    if (prefixed && out.back().underline < 0) out.back().underline = static_cast<int>(out.back().text.size());
    out.back().text += piece;
  };
  for (size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    bool prefixed = false;
    if (prefixes && b == '&' && i + 1 < text.size()) {
      ++i;  // "&&" draws one "&"; "&x" underlines x
      prefixed = text[i] != '&';
    }
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r' || c == '\n') {
      const size_t n = (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      if (!single) out.push_back({Token::Newline, "", -1});
      i += n;
      continue;
    }
    if (c == '\t') {
      out.push_back({Token::Tab, "\t", -1});
      ++i;
      continue;
    }
    const size_t n = (isLead(c) && i + 1 < text.size()) ? 2 : 1;
    append(c == ' ' ? Token::Space : Token::Word, text.substr(i, n), prefixed);
    i += n;
  }
  return out;
}

int extentOf(HDC dc, const std::string& text) {
  SIZE size{};
  GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size()), &size);
  return size.cx;
}

// Breaks the tokens into lines; with a width, a word that would run past it
// starts a new line (a word wider than the line keeps a line of its own).
std::vector<Line> layOut(HDC dc, const std::vector<Token>& tokens, UINT format, int width, int tabWidth) {
  std::vector<Line> lines(1);
  const bool wrap = (format & DT_WORDBREAK) && !(format & DT_SINGLELINE);
  for (const Token& t : tokens) {
    Line* line = &lines.back();
    if (t.kind == Token::Newline) {
      lines.emplace_back();
      continue;
    }
    if (t.kind == Token::Tab) {
      if (format & DT_EXPANDTABS) {
        line->width = (line->width / tabWidth + 1) * tabWidth;
        line->pieces.push_back({"", line->width, -1});
      }
      continue;
    }
    const int w = extentOf(dc, t.text);
    if (wrap && t.kind == Token::Word && line->width > 0 && line->width + w > width) {
      // Spaces at the end of a broken line take no room.
      while (!line->pieces.empty() && line->pieces.back().text.find_first_not_of(' ') == std::string::npos) {
        line->width = line->pieces.back().x;
        line->pieces.pop_back();
      }
      lines.emplace_back();
      line = &lines.back();
    }
    if (wrap && t.kind == Token::Space && line->width == 0 && lines.size() > 1) continue;
    line->pieces.push_back({t.text, line->width, t.underline});
    line->width += w;
  }
  return lines;
}

// Draws a prefixed character's underline one pixel under the baseline.
void underline(HDC dc, const std::string& text, int offset, int x, int y, int ascent) {
  const int start = x + extentOf(dc, text.substr(0, static_cast<size_t>(offset)));
  const size_t n = isLead(static_cast<unsigned char>(text[static_cast<size_t>(offset)])) ? 2 : 1;
  const int end = start + extentOf(dc, text.substr(static_cast<size_t>(offset), n));
  HPEN pen = CreatePen(PS_SOLID, 0, GetTextColor(dc));
  HGDIOBJ old = SelectObject(dc, pen);
  POINT was;
  MoveToEx(dc, start, y + ascent + 1, &was);
  LineTo(dc, end, y + ascent + 1);
  MoveToEx(dc, was.x, was.y, nullptr);
  SelectObject(dc, old);
  DeleteObject(pen);
}

}  // namespace

W32API int WINAPI DrawTextA(HDC hdc, LPCSTR text, int count, LPRECT rc, UINT format) {
  if (!rc || (!text && count != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  TEXTMETRICA tm{};
  if (!GetTextMetricsA(hdc, &tm)) return 0;
  const std::string bytes(text ? text : "", count < 0 ? std::strlen(text) : static_cast<size_t>(count));
  // Lines go down the device: on a y-up mapping logical y decreases.
  POINT probe[2] = {{0, 0}, {0, 1000}};
  LPtoDP(hdc, probe, 2);
  const int down = probe[1].y >= probe[0].y ? 1 : -1;
  const int lineHeight = tm.tmHeight;
  const int width = std::abs(rc->right - rc->left);
  const std::vector<Line> lines =
      layOut(hdc, tokenize(bytes, format), format, width, std::max<int>(1, 8 * tm.tmAveCharWidth));
  const int height = lineHeight * static_cast<int>(lines.size());
  if (format & DT_CALCRECT) {
    int widest = 0;
    for (const Line& l : lines) widest = std::max(widest, l.width);
    if (!(format & DT_WORDBREAK) || widest > width) rc->right = rc->left + widest;
    rc->bottom = rc->top + down * height;
    return height;
  }
  int top = rc->top;
  if (format & DT_SINGLELINE) {
    const int room = std::abs(rc->bottom - rc->top);
    if (format & DT_VCENTER) top += down * ((room - lineHeight) / 2);
    if (format & DT_BOTTOM) top += down * (room - lineHeight);
  }
  const UINT align = SetTextAlign(hdc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
  const RECT clip{std::min(rc->left, rc->right), std::min(rc->top, rc->bottom), std::max(rc->left, rc->right),
                  std::max(rc->top, rc->bottom)};
  const UINT options = (format & DT_NOCLIP) ? 0 : ETO_CLIPPED;
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    int left = std::min(rc->left, rc->right);
    if (format & DT_CENTER)
      left += (width - l.width) / 2;
    else if (format & DT_RIGHT)
      left += width - l.width;
    const int y = top + down * lineHeight * static_cast<int>(i);
    for (const Piece& piece : l.pieces) {
      if (piece.text.empty()) continue;
      ExtTextOutA(hdc, left + piece.x, y, options, &clip, piece.text.data(), static_cast<UINT>(piece.text.size()),
                  nullptr);
      if (piece.underline >= 0) underline(hdc, piece.text, piece.underline, left + piece.x, y, down * tm.tmAscent);
    }
  }
  SetTextAlign(hdc, align);
  const int bottom = top + down * height;
  return (format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM)) ? std::abs(bottom - rc->top) : height;
}

// UTF-16 text goes through its CP932 form, the layer's text encoding; a
// character CP932 lacks draws as "?" (as the other W text calls do). A
// count of -1 reads up to the terminating zero.
W32API int WINAPI DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rc, UINT format) {
  if (!rc || (!text && count != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t units = 0;
  if (count < 0)
    while (text[units]) ++units;
  else
    units = static_cast<size_t>(count);
  std::string bytes;
  for (size_t i = 0; i < units; ++i) {
    const bool pair = i + 1 < units && text[i] >= 0xD800 && text[i] < 0xDC00 && text[i + 1] >= 0xDC00 &&
                      text[i + 1] < 0xE000;
    char mb[4];
    BOOL lost = FALSE;
    const int n = pair ? 0 : WideCharToMultiByte(932, 0, text + i, 1, mb, sizeof(mb), nullptr, &lost);
    i += pair;
    if (n <= 0 || lost)
      bytes += '?';
    else
      bytes.append(mb, static_cast<size_t>(n));
  }
  return DrawTextA(hdc, bytes.data(), static_cast<int>(bytes.size()), rc, format);
}
