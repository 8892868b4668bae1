// A PDF document on cairo's PDF surface (or a PostScript one on its
// PostScript surface), spooled to a temporary file: pages begin
// with their own size and matrix; text is shaped with HarfBuzz (vertical
// forms for vertical faces) and drawn with its UTF-8 clusters, so that
// cairo embeds font subsets whose glyphs map back to the characters.
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "pagedraw/pagedraw.h"
#include "w32base/w32base.h"

namespace pagedraw {
namespace {

// The file's bytes go to an unnamed temporary file as cairo writes them,
// so that a long document takes no more memory than a short one.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  std::FILE* spool = static_cast<std::FILE*>(closure);
  return spool && std::fwrite(data, 1, length, spool) == length ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

const cairo_user_data_key_t kFaceKey{};

// One FreeType library for the process: cairo may keep a face in its font
// caches after the document that made it is gone. Faces are opened and
// closed under its lock; each face is drawn by one document only.
std::mutex& libraryLock() {
  static std::mutex lock;
  return lock;
}
FT_Library library() {
  static FT_Library shared = [] {
    FT_Library l = nullptr;
    return FT_Init_FreeType(&l) == 0 ? l : nullptr;
  }();
  return shared;
}

FT_Face openFace(const FontFile& file) {
  std::lock_guard<std::mutex> hold(libraryLock());
  FT_Face face = nullptr;
  if (!library() || FT_New_Face(library(), file.path.c_str(), file.index, &face) != 0) return nullptr;
  return face;
}

void releaseFace(void* face) {
  std::lock_guard<std::mutex> hold(libraryLock());
  FT_Done_Face(static_cast<FT_Face>(face));
}

// cairo 1.16 writes no font object for some OpenType fonts with CFF
// outlines: those faces are drawn as Type 3 fonts whose glyphs are the
// real face's outlines.
const cairo_user_data_key_t kOutlineKey{};

struct OutlineFace {
  cairo_font_face_t* real;
  double ascent, descent;  // em units
};

void releaseOutline(void* data) {
  auto* outline = static_cast<OutlineFace*>(data);
  cairo_font_face_destroy(outline->real);
  delete outline;
}

OutlineFace* outlineOf(cairo_scaled_font_t* font) {
  return static_cast<OutlineFace*>(cairo_font_face_get_user_data(cairo_scaled_font_get_font_face(font), &kOutlineKey));
}

cairo_status_t outlineInit(cairo_scaled_font_t* font, cairo_t*, cairo_font_extents_t* extents) {
  const OutlineFace* outline = outlineOf(font);
  extents->ascent = outline->ascent;
  extents->descent = outline->descent;
  extents->height = outline->ascent + outline->descent;
  return CAIRO_STATUS_SUCCESS;
}

cairo_status_t outlineGlyph(cairo_scaled_font_t* font, unsigned long glyph, cairo_t* cr,
                            cairo_text_extents_t* extents) {
  cairo_set_font_face(cr, outlineOf(font)->real);
  cairo_set_font_size(cr, 1.0);
  const cairo_glyph_t g{glyph, 0, 0};
  cairo_glyph_extents(cr, &g, 1, extents);
  cairo_glyph_path(cr, &g, 1);
  cairo_fill(cr);
  return CAIRO_STATUS_SUCCESS;
}

bool hasCffOutlines(FT_Face face) {
  const char* format = FT_Get_Font_Format(face);
  return format && std::strcmp(format, "CFF") == 0;
}

cairo_font_face_t* outlineFace(cairo_font_face_t* real, FT_Face face) {
  cairo_font_face_t* user = cairo_user_font_face_create();
  auto* outline =
      new OutlineFace{real, double(face->ascender) / face->units_per_EM, -double(face->descender) / face->units_per_EM};
  cairo_font_face_set_user_data(user, &kOutlineKey, outline, releaseOutline);
  cairo_user_font_face_set_init_func(user, outlineInit);
  cairo_user_font_face_set_render_glyph_func(user, outlineGlyph);
  return user;
}

// A text as HarfBuzz shaped it: glyphs in font units, and the clusters
// that map them back to the text's bytes.
struct ShapedGlyph {
  unsigned index;
  int xOffset, yOffset, xAdvance;
};
struct Shaped {
  std::vector<ShapedGlyph> glyphs;
  std::vector<cairo_text_cluster_t> clusters;
};
// A form repeats its texts (headings, item names, numbers): a face keeps
// this many shaped, and starts again when they are all taken.
constexpr size_t kShapedTexts = 1024;

struct Face {
  FontFile file;
  FaceStyle style;
  cairo_font_face_t* cairoFace = nullptr;
  hb_font_t* shaper = nullptr;
  unsigned unitsPerEm = 1000;
  std::unordered_map<std::string, Shaped> shaped;
};

// The text shaped in the face, from the face's texts when it is there.
const Shaped& shapedText(Face& f, std::string_view utf8) {
  const auto found = f.shaped.find(std::string(utf8));
  if (found != f.shaped.end()) return found->second;
  Shaped out;
  {
    // HarfBuzz fills its language and script caches lazily, without a lock
    // that two threads would both see: shaping takes turns.
    static std::mutex shapeLock;
    std::lock_guard<std::mutex> shaping(shapeLock);
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, utf8.data(), static_cast<int>(utf8.size()), 0, static_cast<int>(utf8.size()));
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buffer);
    // Forms are taken one for one, so that every character keeps its cell.
    std::vector<hb_feature_t> features = {{HB_TAG('l', 'i', 'g', 'a'), 0, 0, ~0u},
                                          {HB_TAG('k', 'e', 'r', 'n'), 0, 0, ~0u}};
    if (f.style.vertical) features.push_back({HB_TAG('v', 'e', 'r', 't'), 1, 0, ~0u});
    hb_shape(f.shaper, buffer, features.data(), static_cast<unsigned>(features.size()));
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* position = hb_buffer_get_glyph_positions(buffer, &count);
    for (unsigned i = 0; i < count; ++i) {
      out.glyphs.push_back({info[i].codepoint, position[i].x_offset, position[i].y_offset, position[i].x_advance});
      if (i == 0 || info[i].cluster != info[i - 1].cluster) out.clusters.push_back({0, 0});
      ++out.clusters.back().num_glyphs;
    }
    // Each cluster's byte count runs to the next cluster's first byte.
    size_t glyph = 0;
    for (cairo_text_cluster_t& c : out.clusters) {
      const unsigned start = info[glyph].cluster;
      glyph += static_cast<size_t>(c.num_glyphs);
      const unsigned end = glyph < count ? info[glyph].cluster : static_cast<unsigned>(utf8.size());
      c.num_bytes = static_cast<int>(end - start);
    }
    hb_buffer_destroy(buffer);
  }
  if (f.shaped.size() >= kShapedTexts) f.shaped.clear();
  return f.shaped.emplace(std::string(utf8), std::move(out)).first->second;
}

}  // namespace

struct Document::State {
  std::FILE* spool = nullptr;
  Format format = Format::kPdf;
  cairo_surface_t* surface = nullptr;  // the PDF or PostScript file
  cairo_t* pdf = nullptr;
  // The open page is recorded and handed to the file when it ends, so that
  // a page never ended leaves nothing in the file.
  cairo_surface_t* page = nullptr;
  cairo_t* cr = nullptr;
  double pageWidth = 0;
  std::vector<Face> faces;
  bool pageOpen = false;
  bool finished = false;
  std::vector<int> outlineLevels;  // the last outline entry of each level
  int pagesEnded = 0;
  double pageHeight = 0;
  std::vector<std::string> setupComments;  // the open page's DSC page set-up
  std::string title;                       // the PostScript document's title, UTF-8
  // Forms: recordings that the file carries once and every page placing
  // them uses. While one is recorded, drawing goes into it.
  std::vector<cairo_surface_t*> forms;
  std::vector<double> formHeights;
  cairo_surface_t* form = nullptr;
  cairo_t* formCr = nullptr;

  // Where drawing goes: the form being recorded, else the open page.
  cairo_t* canvas() const { return formCr ? formCr : pageOpen ? cr : nullptr; }
  void releaseForms() {
    if (formCr) cairo_destroy(formCr);
    if (form) cairo_surface_destroy(form);
    formCr = nullptr;
    form = nullptr;
    for (cairo_surface_t* f : forms) cairo_surface_destroy(f);
    forms.clear();
    formHeights.clear();
  }
};

// cairo is entered by one document at a time: its shared caches (glyphs,
// fonts) are kept with atomic operations that a thread checker cannot
// follow, and it reads the local time when a PDF surface starts and ends,
// which the C library's time zone set-up does not allow on two threads at
// once. Shaping and the documents' own state need no turn.
static std::mutex& cairoLock() {
  static std::mutex lock;
  return lock;
}

Document::Document(Format format) : state_(std::make_unique<State>()) {
  State& s = *state_;
  std::lock_guard<std::mutex> hold(cairoLock());
  s.format = format;
  s.spool = std::tmpfile();
  if (format == Format::kPostScript) {
    s.surface = cairo_ps_surface_create_for_stream(appendBytes, s.spool, 595.28, 841.89);
  } else {
    s.surface = cairo_pdf_surface_create_for_stream(appendBytes, s.spool, 595.28, 841.89);
  }
  s.pdf = cairo_create(s.surface);
}

Document::~Document() {
  State& s = *state_;
  std::lock_guard<std::mutex> hold(cairoLock());
  for (Face& f : s.faces) {
    hb_font_destroy(f.shaper);
    cairo_font_face_destroy(f.cairoFace);
  }
  if (s.cr) cairo_destroy(s.cr);
  if (s.page) cairo_surface_destroy(s.page);
  s.releaseForms();
  cairo_destroy(s.pdf);
  cairo_surface_destroy(s.surface);
  if (s.spool) std::fclose(s.spool);
}

int Document::face(const FontFile& file, const FaceStyle& style) {
  State& s = *state_;
  for (size_t i = 0; i < s.faces.size(); ++i) {
    const Face& f = s.faces[i];
    if (f.file.path == file.path && f.file.index == file.index && f.style.bold == style.bold &&
        f.style.italic == style.italic && f.style.vertical == style.vertical) {
      return static_cast<int>(i);
    }
  }
  FT_Face ftFace = openFace(file);
  if (!ftFace) return -1;
  std::lock_guard<std::mutex> hold(cairoLock());
  Face f;
  f.file = file;
  f.style = style;
  f.unitsPerEm = ftFace->units_per_EM ? ftFace->units_per_EM : 1000;
  f.cairoFace = cairo_ft_font_face_create_for_ft_face(ftFace, 0);
  if (cairo_font_face_set_user_data(f.cairoFace, &kFaceKey, ftFace, releaseFace) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(f.cairoFace);
    releaseFace(ftFace);
    return -1;
  }
  unsigned synthesize = 0;
  if (style.bold) synthesize |= CAIRO_FT_SYNTHESIZE_BOLD;
  if (style.italic) synthesize |= CAIRO_FT_SYNTHESIZE_OBLIQUE;
  cairo_ft_font_face_set_synthesize(f.cairoFace, synthesize);
  if (hasCffOutlines(ftFace)) f.cairoFace = outlineFace(f.cairoFace, ftFace);
  hb_blob_t* blob = hb_blob_create_from_file(file.path.c_str());
  hb_face_t* hbFace = hb_face_create(blob, static_cast<unsigned>(file.index));
  f.shaper = hb_font_create(hbFace);
  hb_font_set_scale(f.shaper, static_cast<int>(f.unitsPerEm), static_cast<int>(f.unitsPerEm));
  hb_face_destroy(hbFace);
  hb_blob_destroy(blob);
  s.faces.push_back(f);
  return static_cast<int>(s.faces.size() - 1);
}

bool Document::beginPage(double width, double height, const double m[6]) {
  State& s = *state_;
  if (s.pageOpen || s.finished || width <= 0 || height <= 0) return false;
  std::lock_guard<std::mutex> hold(cairoLock());
  const cairo_rectangle_t extents{0, 0, width, height};
  s.page = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
  s.cr = cairo_create(s.page);
  // PDF's y axis points up from the lower left corner.
  cairo_matrix_t flip;
  cairo_matrix_init(&flip, 1, 0, 0, -1, 0, height);
  cairo_transform(s.cr, &flip);
  cairo_matrix_t page;
  cairo_matrix_init(&page, m[0], m[1], m[2], m[3], m[4], m[5]);
  cairo_transform(s.cr, &page);
  s.pageWidth = width;
  s.pageHeight = height;
  s.pageOpen = true;
  return cairo_status(s.cr) == CAIRO_STATUS_SUCCESS;
}

bool Document::setPageMatrix(const double m[6], const Area* clip) {
  State& s = *state_;
  if (!s.pageOpen) return false;
  for (int i = 0; i < 6; ++i) {
    if (!std::isfinite(m[i])) return false;
  }
  if (clip &&
      !(std::isfinite(clip->x) && std::isfinite(clip->y) && std::isfinite(clip->width) && std::isfinite(clip->height)))
    return false;
  std::lock_guard<std::mutex> hold(cairoLock());
  cairo_reset_clip(s.cr);
  cairo_matrix_t flip;
  cairo_matrix_init(&flip, 1, 0, 0, -1, 0, s.pageHeight);
  cairo_set_matrix(s.cr, &flip);
  cairo_matrix_t page;
  cairo_matrix_init(&page, m[0], m[1], m[2], m[3], m[4], m[5]);
  cairo_transform(s.cr, &page);
  if (clip) {
    cairo_new_path(s.cr);
    cairo_rectangle(s.cr, clip->x, clip->y, clip->width, clip->height);
    cairo_clip(s.cr);
  }
  return cairo_status(s.cr) == CAIRO_STATUS_SUCCESS;
}

bool Document::endPage() {
  State& s = *state_;
  if (!s.pageOpen) return false;
  std::lock_guard<std::mutex> hold(cairoLock());
  const bool drawn = cairo_status(s.cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(s.cr);
  s.cr = nullptr;
  if (s.format == Format::kPostScript) {
    // The size and the page's set-up comments come before its drawing.
    cairo_ps_surface_set_size(s.surface, s.pageWidth, s.pageHeight);
    cairo_ps_surface_dsc_begin_page_setup(s.surface);
    for (const std::string& comment : s.setupComments) cairo_ps_surface_dsc_comment(s.surface, comment.c_str());
  } else {
    cairo_pdf_surface_set_size(s.surface, s.pageWidth, s.pageHeight);
  }
  s.setupComments.clear();
  cairo_set_source_surface(s.pdf, s.page, 0, 0);
  cairo_paint(s.pdf);
  cairo_show_page(s.pdf);
  cairo_surface_destroy(s.page);
  s.page = nullptr;
  s.pageOpen = false;
  ++s.pagesEnded;
  return drawn && cairo_status(s.pdf) == CAIRO_STATUS_SUCCESS;
}

bool Document::drawText(int faceIndex, const TextStyle& style, double x, double y, std::string_view utf8) {
  State& s = *state_;
  if (!s.canvas() || faceIndex < 0 || static_cast<size_t>(faceIndex) >= s.faces.size()) return false;
  if (utf8.empty()) return true;
  Face& f = s.faces[faceIndex];
  const Shaped& shaped = shapedText(f, utf8);
  const double unit = style.size / f.unitsPerEm;
  const size_t count = shaped.glyphs.size();
  std::vector<cairo_glyph_t> glyphs(count);
  double pen = 0;
  for (size_t i = 0; i < count; ++i) {
    const ShapedGlyph& g = shaped.glyphs[i];
    glyphs[i].index = g.index;
    glyphs[i].x = pen + g.xOffset * unit;
    glyphs[i].y = -g.yOffset * unit;
    pen += g.xAdvance * unit + style.spacing;
  }

  std::lock_guard<std::mutex> hold(cairoLock());
  cairo_t* cr = s.canvas();
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_matrix_t text;
  cairo_matrix_init(&text, style.matrix[0], style.matrix[1], style.matrix[2], style.matrix[3], 0, 0);
  cairo_transform(cr, &text);
  cairo_scale(cr, style.horizontalScale / 100.0, -1);  // glyphs are drawn y down
  cairo_set_source_rgb(cr, style.rgb[0], style.rgb[1], style.rgb[2]);
  cairo_set_font_face(cr, f.cairoFace);
  cairo_set_font_size(cr, style.size);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  cairo_show_text_glyphs(cr, utf8.data(), static_cast<int>(utf8.size()), glyphs.data(), static_cast<int>(count),
                         shaped.clusters.data(), static_cast<int>(shaped.clusters.size()),
                         cairo_text_cluster_flags_t(0));
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_restore(cr);
  return ok;
}

namespace {

// The printer's shading patterns 1 to 9, rows top first, bit 7 leftmost:
// a 1 bit is paper, a 0 bit ink.
constexpr unsigned char kShadingRows[9][8] = {
    {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0x7F, 0xFF, 0xFF, 0xFF, 0xF7, 0xFF, 0xFF, 0xFF},
    {0x77, 0xFF, 0xFF, 0xFF, 0x77, 0xFF, 0xFF, 0xFF}, {0x77, 0xFF, 0xFF, 0xFF, 0xDD, 0xFF, 0xFF, 0xFF},
    {0x77, 0xFF, 0xDD, 0xFF, 0x77, 0xFF, 0xDD, 0xFF}, {0x77, 0xFF, 0xEE, 0xFF, 0xDD, 0xFF, 0xBB, 0xFF},
    {0x55, 0xFF, 0xAA, 0xFF, 0x55, 0xFF, 0xAA, 0xFF}, {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA},
    {0x00, 0x55, 0x00, 0x55, 0x00, 0x55, 0x00, 0x55}};
constexpr double kPatternCell = 72.0 / 300.0;  // points

// A tiling of the pattern's ink in the colour, transparent elsewhere.
cairo_pattern_t* shadingPattern(int number, const double rgb[3]) {
  cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
  unsigned char* data = cairo_image_surface_get_data(tile);
  const int stride = cairo_image_surface_get_stride(tile);
  const auto channel = [](double v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 1 ? 255 : v * 255 + 0.5); };
  const uint32_t ink = 0xFF000000u | channel(rgb[0]) << 16 | channel(rgb[1]) << 8 | channel(rgb[2]);
  cairo_surface_flush(tile);
  for (int y = 0; y < 8; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
    for (int x = 0; x < 8; ++x) row[x] = (kShadingRows[number - 1][y] & (0x80 >> x)) ? 0 : ink;
  }
  cairo_surface_mark_dirty(tile);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
  cairo_surface_destroy(tile);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
  // Cells of the pattern's image are kPatternCell points; page y points up,
  // the image's rows down.
  cairo_matrix_t cells;
  cairo_matrix_init(&cells, 1 / kPatternCell, 0, 0, -1 / kPatternCell, 0, 0);
  cairo_pattern_set_matrix(pattern, &cells);
  return pattern;
}

// cairo refuses dashes below 0 or all 0 by putting the page in an error
// state for good: such a style is refused before it reaches cairo.
bool validStyle(const LineStyle& line) {
  if (!std::isfinite(line.width)) return false;
  double sum = 0;
  for (double d : line.dashes) {
    if (!std::isfinite(d) || d < 0) return false;
    sum += d;
  }
  return line.dashes.empty() || sum > 0;
}

bool tracePath(cairo_t* cr, const std::vector<PathPoint>& path) {
  bool started = false;
  for (size_t i = 0; i < path.size(); ++i) {
    const PathPoint& p = path[i];
    switch (p.operation) {
      case PathPoint::kMove:
        cairo_move_to(cr, p.x, p.y);
        started = true;
        break;
      case PathPoint::kLine:
        if (!started) return false;
        cairo_line_to(cr, p.x, p.y);
        break;
      case PathPoint::kCurve:
        if (!started || i + 2 >= path.size() || path[i + 1].operation != PathPoint::kCurve ||
            path[i + 2].operation != PathPoint::kCurve) {
          return false;
        }
        cairo_curve_to(cr, p.x, p.y, path[i + 1].x, path[i + 1].y, path[i + 2].x, path[i + 2].y);
        i += 2;
        break;
      case PathPoint::kClose:
        if (!started) return false;
        cairo_close_path(cr);
        break;
      default:
        return false;
    }
  }
  return started;
}

}  // namespace

bool Document::drawPath(const std::vector<PathPoint>& path, const LineStyle& line, const FillStyle& fill) {
  State& s = *state_;
  if (!s.canvas() || !validStyle(line)) return false;
  for (const PathPoint& p : path) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  }
  std::lock_guard<std::mutex> hold(cairoLock());
  cairo_t* cr = s.canvas();
  cairo_save(cr);
  cairo_new_path(cr);
  bool ok = tracePath(cr, path);
  if (ok && fill.pattern >= 0) {
    if (fill.pattern >= 1 && fill.pattern <= 9) {
      cairo_pattern_t* pattern = shadingPattern(fill.pattern, fill.rgb);
      cairo_set_source(cr, pattern);
      cairo_pattern_destroy(pattern);
    } else {
      cairo_set_source_rgb(cr, fill.rgb[0], fill.rgb[1], fill.rgb[2]);
    }
    cairo_fill_preserve(cr);
  }
  if (ok && line.width >= 0) {
    cairo_set_source_rgb(cr, line.rgb[0], line.rgb[1], line.rgb[2]);
    cairo_set_line_width(cr, line.width);
    cairo_set_line_cap(cr, line.cap == 1   ? CAIRO_LINE_CAP_ROUND
                           : line.cap == 2 ? CAIRO_LINE_CAP_SQUARE
                                           : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, line.join == 1   ? CAIRO_LINE_JOIN_ROUND
                            : line.join == 2 ? CAIRO_LINE_JOIN_BEVEL
                                             : CAIRO_LINE_JOIN_MITER);
    cairo_set_dash(cr, line.dashes.data(), static_cast<int>(line.dashes.size()), 0);
    cairo_stroke(cr);
  }
  cairo_new_path(cr);
  ok = ok && cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_restore(cr);
  return ok;
}

bool Document::fillAreas(const std::vector<Area>& areas, const double rgb[3]) {
  State& s = *state_;
  if (!s.canvas()) return false;
  for (const Area& a : areas) {
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(a.width) || !std::isfinite(a.height)) return false;
  }
  std::lock_guard<std::mutex> hold(cairoLock());
  cairo_t* cr = s.canvas();
  cairo_save(cr);
  cairo_new_path(cr);
  for (const Area& a : areas) cairo_rectangle(cr, a.x, a.y, a.width, a.height);
  cairo_set_source_rgb(cr, rgb[0], rgb[1], rgb[2]);
  cairo_fill(cr);
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_restore(cr);
  return ok;
}

bool Document::drawPicture(const Picture& p, const Area& place, const Area& clip) {
  State& s = *state_;
  if (!s.canvas() || p.width <= 0 || p.height <= 0) return false;
  if (p.jpeg.empty() && p.pixels.size() != size_t(p.width) * size_t(p.height)) return false;
  for (double v : {place.x, place.y, place.width, place.height, clip.x, clip.y, clip.width, clip.height}) {
    if (!std::isfinite(v)) return false;
  }
  if (place.width <= 0 || place.height <= 0) return true;  // nothing to see
  std::lock_guard<std::mutex> hold(cairoLock());
  const bool alpha = p.jpeg.empty() && p.alpha;
  cairo_surface_t* image =
      cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, p.width, p.height);
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    return false;
  }
  if (p.jpeg.empty()) {
    cairo_surface_flush(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < p.height; ++y) {
      std::memcpy(data + size_t(y) * stride, p.pixels.data() + size_t(y) * p.width, size_t(p.width) * 4);
    }
    cairo_surface_mark_dirty(image);
  } else {
    auto* bytes = static_cast<unsigned char*>(std::malloc(p.jpeg.size()));
    if (!bytes) {
      cairo_surface_destroy(image);
      return false;
    }
    std::memcpy(bytes, p.jpeg.data(), p.jpeg.size());
    cairo_surface_set_mime_data(image, CAIRO_MIME_TYPE_JPEG, bytes, p.jpeg.size(), std::free, bytes);
  }
  cairo_t* cr = s.canvas();
  cairo_save(cr);
  cairo_rectangle(cr, clip.x, clip.y, clip.width, clip.height);
  cairo_clip(cr);
  // The picture's rows run down from its top edge.
  cairo_translate(cr, place.x, place.y + place.height);
  cairo_scale(cr, place.width / p.width, -place.height / p.height);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_paint(cr);
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_restore(cr);
  cairo_surface_destroy(image);
  return ok;
}

bool Document::addOutline(int level, bool open, bool bold, bool italic, const std::string& utf8, const double* point) {
  State& s = *state_;
  if (!s.pageOpen || s.format != Format::kPdf || level < 0 ||
      (point && (!std::isfinite(point[0]) || !std::isfinite(point[1]))))
    return false;
  // A level deeper than the entries so far hangs under the deepest one.
  const size_t depth = std::min(size_t(level), s.outlineLevels.size());
  const int parent = depth == 0 ? CAIRO_PDF_OUTLINE_ROOT : s.outlineLevels[depth - 1];
  int flags = 0;
  if (open) flags |= CAIRO_PDF_OUTLINE_FLAG_OPEN;
  if (bold) flags |= CAIRO_PDF_OUTLINE_FLAG_BOLD;
  if (italic) flags |= CAIRO_PDF_OUTLINE_FLAG_ITALIC;
  std::lock_guard<std::mutex> hold(cairoLock());
  double x = 0, y = 0;  // on the page, y down
  if (point) {
    x = point[0], y = point[1];
    cairo_user_to_device(s.cr, &x, &y);
  }
  char link[128];
  std::snprintf(link, sizeof link, "page=%d pos=[%.2f %.2f]", s.pagesEnded + 1, x, y);
  const int id = cairo_pdf_surface_add_outline(s.surface, parent, utf8.c_str(), link,
                                               static_cast<cairo_pdf_outline_flags_t>(flags));
  s.outlineLevels.resize(depth);
  s.outlineLevels.push_back(id);
  return cairo_surface_status(s.surface) == CAIRO_STATUS_SUCCESS;
}

bool Document::addPageSetup(const std::string& comment) {
  State& s = *state_;
  if (!s.pageOpen || s.format != Format::kPostScript || comment.size() > 255 || comment.rfind("%%", 0) != 0 ||
      comment.find_first_of("\r\n") != std::string::npos) {
    return false;
  }
  s.setupComments.push_back(comment);
  return true;
}

// The form is drawn twice: into an unbounded recording to find its ink,
// then into a recording of that size, which the file carries (cairo 1.16
// loses memory on an unbounded recording used as a source).
int Document::addForm(double height, const std::function<bool()>& draw) {
  State& s = *state_;
  if (s.formCr || s.finished || !std::isfinite(height) || height < 0) return -1;
  const auto record = [&](const cairo_rectangle_t* extents) {
    {
      std::lock_guard<std::mutex> hold(cairoLock());
      s.form = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, extents);
      s.formCr = cairo_create(s.form);
      // Form space, as page space, has y up from its origin.
      cairo_matrix_t flip;
      cairo_matrix_init(&flip, 1, 0, 0, -1, 0, height);
      cairo_transform(s.formCr, &flip);
    }
    const bool drawn = draw();
    std::lock_guard<std::mutex> hold(cairoLock());
    const bool ok = drawn && cairo_status(s.formCr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(s.formCr);
    s.formCr = nullptr;
    cairo_surface_t* form = s.form;
    s.form = nullptr;
    if (!ok) cairo_surface_destroy(form);
    return ok ? form : nullptr;
  };
  cairo_surface_t* measured = record(nullptr);
  if (!measured) return -1;
  cairo_rectangle_t ink{};
  {
    std::lock_guard<std::mutex> hold(cairoLock());
    cairo_recording_surface_ink_extents(measured, &ink.x, &ink.y, &ink.width, &ink.height);
    cairo_surface_destroy(measured);
  }
  const double left = std::floor(std::min(ink.x, 0.0)), top = std::floor(std::min(ink.y, 0.0));
  const cairo_rectangle_t extents{left, top, std::ceil(std::max(ink.x + ink.width, 1.0)) - left,
                                  std::ceil(std::max(ink.y + ink.height, height)) - top};
  cairo_surface_t* form = record(&extents);
  if (!form) return -1;
  s.forms.push_back(form);
  s.formHeights.push_back(height);
  return static_cast<int>(s.forms.size() - 1);
}

bool Document::placeForm(int form, const double m[6]) {
  State& s = *state_;
  if (!s.pageOpen || s.formCr || form < 0 || static_cast<size_t>(form) >= s.forms.size()) return false;
  for (int i = 0; i < 6; ++i) {
    if (!std::isfinite(m[i])) return false;
  }
  std::lock_guard<std::mutex> hold(cairoLock());
  cairo_t* cr = s.cr;
  cairo_save(cr);
  cairo_matrix_t place;
  cairo_matrix_init(&place, m[0], m[1], m[2], m[3], m[4], m[5]);
  cairo_transform(cr, &place);
  // The recording's rows run down from its top edge, as a page's do.
  cairo_translate(cr, 0, s.formHeights[form]);
  cairo_scale(cr, 1, -1);
  cairo_set_source_surface(cr, s.forms[form], 0, 0);
  cairo_paint(cr);
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_restore(cr);
  return ok;
}

bool Document::setTitle(const std::string& utf8) {
  State& s = *state_;
  if (s.finished || utf8.find_first_of("\r\n") != std::string::npos) return false;
  std::lock_guard<std::mutex> hold(cairoLock());
  if (s.format == Format::kPdf) {
    cairo_pdf_surface_set_metadata(s.surface, CAIRO_PDF_METADATA_TITLE, utf8.c_str());
    return true;
  }
  if (s.pagesEnded > 0) return false;
  cairo_ps_surface_dsc_comment(s.surface, ("%%Title: " + utf8).c_str());
  s.title = utf8;
  return cairo_surface_status(s.surface) == CAIRO_STATUS_SUCCESS;
}

int Document::pagesEnded() const { return state_->pagesEnded; }
bool Document::pageOpen() const { return state_->pageOpen; }

namespace {

// A subset tag of six capital letters, one for each number.
std::string subsetTag(unsigned number) {
  std::string tag(6, 'A');
  for (int i = 5; i >= 0 && number; --i, number /= 26) tag[size_t(i)] = char('A' + number % 26);
  return tag;
}

// cairo names every subset of a face by the face's PostScript name, so a
// file holds several fonts of one FontName ("/FontName /IPAMincho def" for
// the single-byte subset and for each double-byte one). Interpreters keep
// fonts by that name: Ghostscript takes the second for the first and
// converts the first's glyphs to a Type 3 font without their text. Each
// font gets its own name, the face's with a subset tag, as PDF subsets
// are named. The file is text (hex fonts, ASCII85 pictures) and goes to
// the sink in pieces of at most 64 KiB.
// The title as a PDF text string in hexadecimal: UTF-16BE behind its byte
// order mark (the layer's UTF-8 conversion; a byte that starts no
// character becomes U+FFFD).
std::string utf16Hex(const std::string& utf8) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::u16string wide(size_t(std::max(n, 0)), u'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), n);
  std::string hex = "<FEFF";
  for (char16_t unit : wide)
    for (int shift = 12; shift >= 0; shift -= 4) hex += kDigits[(unit >> shift) & 0xF];
  return hex + ">";
}

// The document information a PDF converter takes from the file: the
// %%Title comment is text without a character set (Ghostscript reads its
// UTF-8 as single-byte characters), so the set-up also gives the title as
// a DOCINFO pdfmark in UTF-16; a printer, which has no pdfmark, skips it.
std::string titleMark(const std::string& title) {
  return "/pdfmark where {pop} {userdict /pdfmark /cleartomark load put} ifelse\n[ /Title " + utf16Hex(title) +
         " /DOCINFO pdfmark\n";
}

bool sendPostScript(std::FILE* spool, const std::function<bool(const char*, size_t)>& sink, const std::string& title) {
  static constexpr char kFontName[] = "/FontName /";
  static constexpr char kEndSetup[] = "%%EndSetup";
  bool titled = title.empty();
  constexpr size_t kPiece = 1 << 16;
  std::string piece;
  piece.reserve(kPiece + 4096);
  char* line = nullptr;
  size_t capacity = 0;
  unsigned fonts = 0;
  bool ok = true;
  for (ssize_t n; ok && (n = getline(&line, &capacity, spool)) > 0;) {
    const std::string_view text(line, size_t(n));
    if (text.rfind(kFontName, 0) == 0 && text.find('+') == std::string_view::npos) {
      piece.append(kFontName).append(subsetTag(fonts++)).append("+").append(text.substr(sizeof kFontName - 1));
    } else if (!titled && text.rfind(kEndSetup, 0) == 0) {
      piece.append(titleMark(title)).append(text);
      titled = true;
    } else {
      piece.append(text);
    }
    if (piece.size() >= kPiece) {
      ok = sink(piece.data(), piece.size());
      piece.clear();
    }
  }
  std::free(line);
  if (ok && !piece.empty()) ok = sink(piece.data(), piece.size());
  return ok && !std::ferror(spool);
}

}  // namespace

bool Document::finish(const std::function<bool(const char*, size_t)>& sink) {
  State& s = *state_;
  if (s.finished) return false;
  s.finished = true;
  std::lock_guard<std::mutex> hold(cairoLock());
  if (s.cr) cairo_destroy(s.cr);
  if (s.page) cairo_surface_destroy(s.page);
  s.cr = nullptr;
  s.page = nullptr;
  s.pageOpen = false;
  cairo_surface_finish(s.surface);
  s.releaseForms();
  if (cairo_surface_status(s.surface) != CAIRO_STATUS_SUCCESS || !s.spool || std::fflush(s.spool) != 0) return false;
  std::rewind(s.spool);
  if (s.format == Format::kPostScript) return sendPostScript(s.spool, sink, s.title);
  std::vector<char> chunk(1 << 16);
  size_t n = 0;
  while ((n = std::fread(chunk.data(), 1, chunk.size(), s.spool)) > 0) {
    if (!sink(chunk.data(), n)) return false;
  }
  return !std::ferror(s.spool);
}

}  // namespace pagedraw
