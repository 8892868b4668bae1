// The PDF writer library's entries: documents drawn with pagedraw, fonts
// of the setting file that the last GRAF2PDF_initF read, and their metrics.
// A document belongs to its caller's thread; the shared font list and the
// metrics cache are guarded, so two documents may be drawn at once.
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "document_object.h"
#include "font_info.h"
#include "j9ybgraf2pdf/j9ybgraf2pdf.h"
#include "pagedraw/pagedraw.h"
#include "settings.h"
#include "w32base/w32base.h"

namespace graf2pdf {
namespace {

// Carries a document from its start to its output file and answers font queries. Starting parses
// the settings, resolves every font and publishes the list as the current one; the document keeps
// its own reference to it. Pages, texts and outlines then go to the pagedraw document, and writing
// or quitting deletes the object and clears the caller's pointer, so later calls are refused. Font
// queries take no document: they use the list of the last successful start and measure each font
// file through a cache shared by all threads.
constexpr LONG kNumberedFrom = 10000;
constexpr size_t kFormOneRanges = GRAF2PDF_WIDTH_VALUES / 3;  // 85 triples

// The lock guards both the current pointer and the map. Readers copy a shared pointer under it and
// work on after releasing it, so a new start can replace the current list without pulling it from
// under them.
struct Shared {
  std::mutex lock;
  std::shared_ptr<const LoadedSettings> current;
  std::map<std::string, std::shared_ptr<const MeasuredFont>> measured;  // by file and index
};

Shared& shared() {
  static Shared* s = new Shared;  // kept for the process: documents may outlive static destruction
  return *s;
}

// Converts in two steps, first asking for the length and then filling a buffer of that size.
// Lengths are passed explicitly, so no terminating zero is counted. An empty result stands for
// empty text or a failed conversion, and Graf2PdfStartDocument refuses the font for either.
std::string toSystemCode(const std::string& utf8) {
  const int wide = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (wide <= 0) return {};
  std::u16string w(static_cast<size_t>(wide), u'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), reinterpret_cast<LPWSTR>(w.data()), wide);
  const int bytes =
      WideCharToMultiByte(932, 0, reinterpret_cast<LPCWSTR>(w.data()), wide, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(932, 0, reinterpret_cast<LPCWSTR>(w.data()), wide, out.data(), bytes, nullptr, nullptr);
  return out;
}

std::string fromSystemCode(const char* text) {
  // The length -1 makes the conversion run to the terminating zero and count it, so even an empty
  // title gives a length of 1.
  const int wide = MultiByteToWideChar(932, 0, text, -1, nullptr, 0);
  if (wide <= 0) return {};
  std::u16string w(static_cast<size_t>(wide), u'\0');
  MultiByteToWideChar(932, 0, text, -1, reinterpret_cast<LPWSTR>(w.data()), wide);
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<LPCWSTR>(w.data()), wide, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<LPCWSTR>(w.data()), wide, out.data(), bytes, nullptr, nullptr);
  out.resize(out.size() - 1);  // the zero
  return out;
}

// Writes one to three bytes, enough for codes up to 0xFFFF, the highest that textOf passes. The
// half-width katakana 0xFF71 becomes EF BD B1.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The text of a string descriptor in UTF-8; surrogates and unmapped bytes
// are dropped.
std::string textOf(const Graf2PdfString& s) {
  std::string out;
  if (s.kind == GRAF2PDF_STRING_UCS2) {
    // Two-byte text has its high byte first: 0x30 0x42 is U+3042. The bound i + 1 leaves out an
    // odd last byte instead of reading past the end.
    for (LONG i = 0; i + 1 < s.byteCount; i += 2) {
      const char32_t c = char32_t(s.bytes[i]) << 8 | s.bytes[i + 1];
      if (c != 0 && (c < 0xD800 || c > 0xDFFF)) appendUtf8(out, c);
    }
  } else {
    for (LONG i = 0; i < s.byteCount; ++i) {
      const char32_t c = characterOfByte(s.bytes[i]);
      if (c) appendUtf8(out, c);
    }
  }
  return out;
}

// Gives the metrics of a font file from the cache, or measures it on first use. The measuring runs
// without the lock, so a slow file does not hold up other threads. A null result is not cached,
// and the next query tries again.
std::shared_ptr<const MeasuredFont> measured(const pagedraw::FontFile& file) {
  Shared& s = shared();
  const std::string key = file.path + "#" + std::to_string(file.index);
  {
    std::lock_guard<std::mutex> hold(s.lock);
    const auto found = s.measured.find(key);
    if (found != s.measured.end()) return found->second;
  }
  auto font = std::make_shared<MeasuredFont>();
  if (!pagedraw::measureFont(file, &font->metrics, &font->widths)) return nullptr;
  std::map<LONG, size_t> counts;
  for (const pagedraw::CodeWidth& w : font->widths) ++counts[w.width];
  size_t most = 0;
  // The map runs from narrow to wide and only a larger count wins, so a tie goes to the narrower
  // width: 500 and 1000 with 40 characters each give 500. A font without widths keeps 0.
  for (const auto& [width, count] : counts) {
    if (count > most) {
      most = count;
      font->commonWidth = width;
    }
  }
  std::lock_guard<std::mutex> hold(s.lock);
  // Two threads may have measured the same font meanwhile. emplace keeps the entry that came
  // first, and both callers get that one.
  return s.measured.emplace(key, std::move(font)).first->second;
}

std::shared_ptr<const LoadedSettings> currentSettings() {
  std::lock_guard<std::mutex> hold(shared().lock);
  return shared().current;
}

// Copies at most 255 bytes and zeroes the field first, so a longer text is cut and the last byte
// is still zero.
void copyName(char (&field)[256], const std::string& text) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, text.data(), std::min(text.size(), sizeof field - 1));
}

// The fields every form of the font information shares.
void fillCommon(const LoadedFont& font, const MeasuredFont& m, Graf2PdfFontInfo* info) {
  info->ascent = m.metrics.ascent;
  info->descent = m.metrics.descent;
  info->flags = font.setting.fixedPitch ? GRAF2PDF_FONT_FIXED_PITCH : 0;
  copyName(info->faceName, font.faceSystemCode);
  copyName(info->faceName2, font.faceSystemCode);
  copyName(info->secondName, font.setting.source);
  // Single-byte is tested first, so a font that is both single-byte and vertical is reported as
  // single-byte.
  info->kind = font.setting.singleByte ? GRAF2PDF_FONT_SINGLE_BYTE : font.setting.vertical ? GRAF2PDF_FONT_ROTATED : 0;
  info->defaultWidth = m.commonWidth;
  info->numberedDefaultWidth = m.commonWidth;
}

// Single-byte and numbered fonts: one width per byte value.
bool perByteWidths(const LoadedFont& font) { return font.setting.singleByte || font.setting.number >= kNumberedFrom; }

void byteWidths(const MeasuredFont& m, LONG* out) {
  for (unsigned b = 0; b < GRAF2PDF_WIDTH_VALUES; ++b) {
    const char32_t c = characterOfByte(b);
    // Bytes that stand for no character, such as 0x00 or 0x80, get the common width, so every
    // entry is filled.
    out[b] = c ? widthOf(m, c) : m.commonWidth;
  }
}

// The document written under a temporary name beside the output, then
// renamed to it.
int writeFile(pagedraw::Document& pages, const char* outputName) {
  // The process id keeps the temporary names of different processes apart, and the atomic counter
  // those of threads in one process. CREATE_NEW then fails on a leftover file instead of
  // overwriting it.
  static std::atomic<unsigned> counter{0};
  const std::string temporary =
      std::string(outputName) + "." + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++) + ".tmp";
  HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GRAF2PDF_FILE_ERROR;
  bool written = true;
  // The document arrives in pieces. A short write counts as a failure, and the flag outlives the
  // callback so that the result below can tell a file error from a failure inside finish.
  const bool finished = pages.finish([&](const char* data, size_t size) {
    DWORD done = 0;
    written = WriteFile(file, data, static_cast<DWORD>(size), &done, nullptr) && done == size;
    return written;
  });
  // The file was opened without sharing, so it must be closed before it can be renamed. A failed
  // close also counts as a failed write.
  const bool closed = CloseHandle(file);
  if (finished && closed && MoveFileExA(temporary.c_str(), outputName, MOVEFILE_REPLACE_EXISTING)) return GRAF2PDF_OK;
  DeleteFileA(temporary.c_str());
  // If finish succeeded, the close or the rename failed; if a piece was not written, the disk did.
  // Both are file errors, and anything else is reported as lack of memory.
  return finished || !written ? GRAF2PDF_FILE_ERROR : GRAF2PDF_NO_MEMORY;
}

// Ends the document whatever the result: after a failed write or a missing name the object is gone
// too, and the caller has to start again.
int write(Graf2PdfDoc* doc, const char* outputName) {
  DocumentObject* object = documentOf(doc);
  if (!object) return GRAF2PDF_BAD_CALL;
  const int result = outputName && *outputName ? writeFile(object->pages, outputName) : GRAF2PDF_BAD_CALL;
  delete object;
  doc->document = nullptr;
  return result;
}

int drawText(Graf2PdfDoc* doc, const Graf2PdfTextAttr* a, const double position[2], const Graf2PdfString* text) {
  DocumentObject* object = documentOf(doc);
  if (!object || !a || !position || !text || text->byteCount < 0 || (text->byteCount && !text->bytes)) {
    return GRAF2PDF_BAD_CALL;
  }
  if (text->kind != GRAF2PDF_STRING_UCS2 && text->kind != GRAF2PDF_STRING_SINGLE_BYTE) return GRAF2PDF_BAD_CALL;
  // The font comes from the document's own settings, not from the current list, so another
  // document started later does not change it.
  const LoadedFont* font = object->settings->find(a->fontNumber);
  if (!font || !object->pages.pageOpen()) return GRAF2PDF_BAD_CALL;
  const int face = object->pages.face(font->file, {a->bold != 0, a->italic != 0, font->setting.vertical});
  if (face < 0) return GRAF2PDF_FILE_ERROR;
  pagedraw::TextStyle style;
  style.size = a->size;
  style.spacing = a->spacing;
  // A scale of zero or less counts as not given and becomes 100 percent.
  style.horizontalScale = a->horizontalScale > 0 ? a->horizontalScale : 100;
  std::memcpy(style.matrix, a->matrix, sizeof style.matrix);
  std::memcpy(style.rgb, a->rgb, sizeof style.rgb);
  return object->pages.drawText(face, style, position[0], position[1], textOf(*text)) ? GRAF2PDF_OK
                                                                                      : GRAF2PDF_NO_MEMORY;
}

}  // namespace
}  // namespace graf2pdf

using namespace graf2pdf;

// Builds the settings and the object completely before touching anything shared. A parse error, an
// unknown font or lack of memory therefore leaves both the caller's document and the current font
// list as they were.
int Graf2PdfStartDocument(Graf2PdfDoc* doc, const char* settingText, DWORD length) {
  if (!doc || !settingText) return GRAF2PDF_BAD_CALL;
  auto loaded = std::make_shared<LoadedSettings>();
  std::string error;
  if (!parseSettings(std::string_view(settingText, length), &loaded->settings, &error)) return GRAF2PDF_FILE_ERROR;
  for (const FontSetting& f : loaded->settings.fonts) {
    // The face name is converted once here, because font queries return it in code page 932 while
    // the setting file is read as UTF-8.
    LoadedFont font{f, {}, toSystemCode(f.face)};
    if (font.faceSystemCode.empty() || !pagedraw::resolveFont(f.source, &font.file)) return GRAF2PDF_FILE_ERROR;
    loaded->fonts.push_back(std::move(font));
  }
  auto* object = new (std::nothrow) DocumentObject;
  if (!object) return GRAF2PDF_NO_MEMORY;
  object->settings = loaded;
  if (!loaded->settings.title.empty()) object->pages.setTitle(loaded->settings.title);
  {
    std::lock_guard<std::mutex> hold(shared().lock);
    shared().current = loaded;
  }
  doc->document = object;
  return GRAF2PDF_OK;
}

int GRAF2PDF_bpag(Graf2PdfDoc* doc, LONG pageNumber, const double matrix[6], double width, double height) {
  DocumentObject* object = documentOf(doc);
  // The page number only has to be 1 or more; it is not passed on to the page.
  if (!object || !matrix || pageNumber < 1) return GRAF2PDF_BAD_CALL;
  return object->pages.beginPage(width, height, matrix) ? GRAF2PDF_OK : GRAF2PDF_BAD_CALL;
}

int GRAF2PDF_epag(Graf2PdfDoc* doc) {
  DocumentObject* object = documentOf(doc);
  if (!object) return GRAF2PDF_BAD_CALL;
  return object->pages.endPage() ? GRAF2PDF_OK : GRAF2PDF_BAD_CALL;
}

// Both entries do the same and both end the document.
int GRAF2PDF_gogo(Graf2PdfDoc* doc, const char* outputName) { return write(doc, outputName); }
int GRAF2PDF_Qgogo(Graf2PdfDoc* doc, const char* outputName) { return write(doc, outputName); }

// Drops the document without writing a file.
int GRAF2PDF_quit(Graf2PdfDoc* doc) {
  DocumentObject* object = documentOf(doc);
  if (!object) return GRAF2PDF_BAD_CALL;
  delete object;
  doc->document = nullptr;
  return GRAF2PDF_OK;
}

int GRAF2PDF_titl(Graf2PdfDoc* doc, const char* title) {
  DocumentObject* object = documentOf(doc);
  if (!object || !title) return GRAF2PDF_BAD_CALL;
  return object->pages.setTitle(fromSystemCode(title)) ? GRAF2PDF_OK : GRAF2PDF_BAD_CALL;
}

int GRAF2PDF_moji(Graf2PdfDoc* doc, const Graf2PdfTextAttr* a, const double position[2], const Graf2PdfString* text) {
  return drawText(doc, a, position, text);
}
int GRAF2PDF_moji2(Graf2PdfDoc* doc, const Graf2PdfTextAttr* a, const double position[2], const Graf2PdfString* text) {
  return drawText(doc, a, position, text);
}

int GRAF2PDF_QFontInfo(LONG fontNumber, LONG, LONG, Graf2PdfFontInfo* info) {
  // The local copy of the pointer keeps the font alive to the end of the call, even if another
  // thread starts a document meanwhile.
  const auto settings = currentSettings();
  const LoadedFont* font = settings ? settings->find(fontNumber) : nullptr;
  if (!font || !info) return GRAF2PDF_NO_FONT;
  const auto m = measured(font->file);
  if (!m) return GRAF2PDF_NO_FONT;
  fillCommon(*font, *m, info);
  if (perByteWidths(*font)) {
    info->firstCode = 0;
    info->widthCount = GRAF2PDF_WIDTH_VALUES;
    byteWidths(*m, info->widths);
    return GRAF2PDF_OK;
  }
  // The record has room for 85 triples, so exceptionRanges merges neighbours beyond that and some
  // widths become approximate. GRAF2PDF_QFontInfo2 gives the exact list.
  const std::vector<WidthRange> ranges = exceptionRanges(*m, kFormOneRanges);
  // Counts values and not ranges: two ranges give 6.
  info->widthCount = static_cast<LONG>(ranges.size() * 3);
  for (size_t i = 0; i < ranges.size(); ++i) {
    info->widths[3 * i] = ranges[i].first;
    info->widths[3 * i + 1] = ranges[i].last;
    info->widths[3 * i + 2] = ranges[i].width;
  }
  return GRAF2PDF_OK;
}

// Meant to be called twice: with a count of 0 it returns the number of values needed, and then it
// fills a buffer of at least that size. The font record, the range count and the high code are set
// in both calls.
int GRAF2PDF_QFontInfo2(LONG fontNumber, Graf2PdfFontInfo* info, LONG* count, LONG* entries, LONG* rangeCount,
                        LONG* highCode) {
  const auto settings = currentSettings();
  const LoadedFont* font = settings ? settings->find(fontNumber) : nullptr;
  if (!font || !info || !count) return GRAF2PDF_NO_FONT;
  const auto m = measured(font->file);
  if (!m) return GRAF2PDF_NO_FONT;
  fillCommon(*font, *m, info);
  std::vector<LONG> values;
  if (perByteWidths(*font)) {
    values.resize(GRAF2PDF_WIDTH_VALUES);
    byteWidths(*m, values.data());
    info->firstCode = 0;
    info->lastCode = GRAF2PDF_WIDTH_VALUES - 1;
  } else {
    for (const WidthRange& r : exceptionRanges(*m, 0)) values.insert(values.end(), {r.first, r.last, r.width});
    // Ranges are in code order, so the last triple holds the highest code, one place before its
    // width: in 65, 70, 600 that is 70.
    info->lastCode = values.empty() ? 0 : values[values.size() - 2];
  }
  info->widthCount = static_cast<LONG>(values.size());
  if (rangeCount) *rangeCount = perByteWidths(*font) ? 0 : static_cast<LONG>(values.size() / 3);
  if (highCode) *highCode = info->lastCode;
  if (*count == 0) {
    *count = static_cast<LONG>(values.size());
    return GRAF2PDF_OK;
  }
  // A buffer that is too small is refused untouched, and the count keeps the caller's value.
  if (!entries || *count < static_cast<LONG>(values.size())) return GRAF2PDF_BAD_CALL;
  std::memcpy(entries, values.data(), values.size() * sizeof(LONG));
  *count = static_cast<LONG>(values.size());
  return GRAF2PDF_OK;
}

int GRAF2PDF_olol(Graf2PdfDoc* doc, DWORD level, DWORD flags, const Graf2PdfColour*, LONG style, LONG fit,
                  const double destination[3], const Graf2PdfString* title) {
  DocumentObject* object = documentOf(doc);
  if (!object || !destination || !title || title->byteCount < 0 || (title->byteCount && !title->bytes) ||
      title->kind != GRAF2PDF_STRING_UCS2 || level > 255) {
    return GRAF2PDF_BAD_CALL;
  }
  // cairo writes every destination as a position: the fits show the page
  // from its top left corner.
  const bool position = fit == 0;
  // The two low bits of the style are passed separately, so style 3 sets both. Only fit 0 passes
  // the destination on, though the caller must supply one for every fit.
  const bool added = object->pages.addOutline(int(level), flags & GRAF2PDF_OUTLINE_OPEN, style & 2, style & 1,
                                              textOf(*title), position ? destination : nullptr);
  return added ? GRAF2PDF_OK : GRAF2PDF_BAD_CALL;
}

int GRAF2PDF_version(Graf2PdfVersion* version) {
  if (!version) return GRAF2PDF_BAD_CALL;
  version->major = 80;
  version->minor = 10;
  return GRAF2PDF_OK;
}
