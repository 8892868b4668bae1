// Glyph placement, vertical forms through HarfBuzz, and glyph rendering
// bounded by the visible area.
#include "glyphs.h"

#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <map>
#include FT_BITMAP_H
#include FT_OUTLINE_H

namespace zun::gdi {

namespace {

// One HarfBuzz font a FreeType face; faces live for the whole process, and
// so does this table (never destroyed, so that its fonts stay reachable).
hb_font_t* shaperOf(FT_Face face) {
  // Nothing here locks the table, so it relies on the GDI lock that entry points hold. The pointer
  // is the key, which stays unambiguous because a face is never freed and its address never
  // reused.
  static auto* fonts = new std::map<FT_Face, hb_font_t*>;
  if (auto it = fonts->find(face); it != fonts->end()) return it->second;
  hb_font_t* font = hb_ft_font_create_referenced(face);
  fonts->emplace(face, font);
  return font;
}

}  // namespace

// Shapes the one character as a top-to-bottom run and takes the glyph that comes out. Results are
// kept for each face and code, so the shaping cost is paid once; glyph indexes do not depend on
// the pixel size, so one entry serves every size of the face.
FT_UInt verticalGlyph(FT_Face face, char32_t code) {
  static std::map<std::pair<FT_Face, char32_t>, FT_UInt> cache;
  const auto key = std::make_pair(face, code);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  // The horizontal glyph is the fallback, cached like any other answer when shaping yields nothing
  // better.
  FT_UInt glyph = FT_Get_Char_Index(face, code);
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_codepoints(buffer, reinterpret_cast<const hb_codepoint_t*>(&code), 1, 0, 1);
  hb_buffer_set_direction(buffer, HB_DIRECTION_TTB);
  hb_buffer_set_script(buffer, HB_SCRIPT_HAN);
  hb_buffer_set_language(buffer, hb_language_from_string("ja", -1));
  const hb_feature_t features[] = {{HB_TAG('v', 'e', 'r', 't'), 1, 0, static_cast<unsigned>(-1)},
                                   {HB_TAG('v', 'r', 't', '2'), 1, 0, static_cast<unsigned>(-1)}};
  hb_shape(shaperOf(face), buffer, features, 2);
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
  // After shaping, the codepoint field holds a glyph index, with 0 for a missing glyph. A result
  // of several glyphs cannot be expressed as one index, so it is ignored too.
  if (count == 1 && info[0].codepoint != 0) glyph = info[0].codepoint;
  hb_buffer_destroy(buffer);
  cache.emplace(key, glyph);
  return glyph;
}

// Horizontal glyphs sit on the baseline at their pen position. A turned
// glyph's em box is centred in its cell: the cell is the advance along the
// baseline and ascent plus descent across it, and the glyph's top faces
// the start of the run.
std::vector<PlacedGlyph> placeGlyphs(const RealFont& font, const std::vector<RunChar>& chars) {
  std::vector<PlacedGlyph> out;
  out.reserve(chars.size());
  const double cell = font.ascent + font.descent;
  double pen = 0;
  for (const RunChar& c : chars) {
    PlacedGlyph g;
    // An index means something only in the face it was looked up in, so both lookups below use
    // g.face, which may be the EUDC font.
    g.face = font.faceFor(c.code);
    g.code = c.code;
    g.turned = font.alias.vertical && c.fullWidth;
    if (g.turned) {
      g.index = verticalGlyph(g.face, c.code);
      // With ascent 17, descent 3, advance 16, emX 16 and pen 32, cell is 20, u is 32 - 2 + 17 =
      // 47 and v is -3 + 2 = -1. The turned glyph's ascent points back along the run, so it spans
      // u 30 to 50, centred on the advance's middle at 40.
      g.u = pen + (c.advance - cell) / 2.0 + font.ascent;
      g.v = -font.descent + (cell - font.emX) / 2.0;
    } else {
      g.index = FT_Get_Char_Index(g.face, c.code);
      g.u = pen;
    }
    out.push_back(g);
    // The pen follows the caller's advance, not the glyph's own, so spacing is decided before
    // placement.
    pen += c.advance;
  }
  return out;
}

double RunFrame::dirX() const { return std::cos(angle); }
// Negated because device y grows downwards: at a quarter turn the direction is (0, -1), up the
// screen.
double RunFrame::dirY() const { return -std::sin(angle); }

void RunFrame::toDevice(double u, double v, double& x, double& y) const {
  // "Up" is the direction a quarter turn counterclockwise from the run's.
  x = ox + u * dirX() + v * dirY();
  y = oy + u * dirY() - v * dirX();
}

namespace {

// Glyph angles that are whole quarter turns rotate exactly.
FT_Matrix rotation(double angle) {
  double c = std::cos(angle), s = std::sin(angle);
  if (std::fabs(c) < 1e-12) c = 0;
  if (std::fabs(s) < 1e-12) s = 0;
  const auto fixed = [](double v) { return static_cast<FT_Fixed>(std::lround(v * 65536.0)); };
  return FT_Matrix{fixed(c), fixed(-s), fixed(s), fixed(c)};
}

bool loadOutline(const RealFont& font, const PlacedGlyph& g) {
  FT_Face f = g.face;
  // The size belongs to the face, which other fonts may share, so it is set again before each
  // load.
  FT_Set_Pixel_Sizes(f, static_cast<FT_UInt>(font.emX), static_cast<FT_UInt>(font.em));
  if (FT_Load_Glyph(f, g.index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) != 0) return false;
  // The steps that follow work on outline points, so a glyph in another format is not drawn.
  if (f->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  FT_Outline& outline = f->glyph->outline;
  // Outline units are 1/64 pixel, so em * 2 thickens by 1/32 em, with one pixel as the least: em
  // 48 gives 96, or 1.5 pixels, while em 16 is raised from 32 to 64.
  if (font.weight >= 600) FT_Outline_Embolden(&outline, std::max<FT_Pos>(64, font.em * 2));
  if (font.italic) {
    FT_Matrix shear{0x10000, 0x3800, 0, 0x10000};  // about 12 degrees
    FT_Outline_Transform(&outline, &shear);
  }
  return true;
}

}  // namespace

void renderGlyph(Painter& p, const RealFont& font, const RunFrame& frame, const PlacedGlyph& g, std::uint32_t value) {
  // The outline lives in the face's glyph slot and is changed in place below, so every call starts
  // from a fresh load.
  if (!loadOutline(font, g)) return;
  FT_Outline& outline = g.face->glyph->outline;
  const double angle = frame.angle + (g.turned ? M_PI / 2 : 0);
  if (angle != 0) {
    const FT_Matrix m = rotation(angle);
    FT_Outline_Transform(&outline, &m);
  }
  double x = 0, y = 0;
  frame.toDevice(g.u, g.v, x, y);
  const double fx = std::floor(x), fy = std::floor(y);
  if (std::fabs(fx) > 1e12 || std::fabs(fy) > 1e12) return;
  const long ix = static_cast<long>(fx), iy = static_cast<long>(fy);
  // Only the fraction of the position goes into the outline, whose y points up: x 10.25 shifts it
  // by 16 and y 20.75 by -48. The whole pixels stay in ix and iy.
  FT_Outline_Translate(&outline, std::lround((x - fx) * 64), -std::lround((y - fy) * 64));
  FT_BBox box;
  FT_Outline_Get_CBox(&outline, &box);
  // The glyph's pixels on the device, then only those the painter can reach.
  const long left = ix + (box.xMin >> 6), right = ix + ((box.xMax + 63) >> 6);
  // The edges round outwards. With iy 20, yMax 600 and yMin -70, top is 20 - 10 = 10 and bottom is
  // 20 + 2 = 22.
  const long top = iy - ((box.yMax + 63) >> 6), bottom = iy - (box.yMin >> 6);
  const RECT reach = p.bounds();
  const long l = std::max<long>(left, reach.left), r = std::min<long>(right, reach.right);
  const long t = std::max<long>(top, reach.top), b = std::min<long>(bottom, reach.bottom);
  // A blank glyph such as a space also ends here, its box being empty.
  if (l >= r || t >= b) return;
  // Moves column l to x 0 and the lower edge of row b - 1 to y 0, the bitmap's bottom left corner;
  // the rasterizer drops what falls outside the bitmap.
  FT_Outline_Translate(&outline, -(l - ix) * 64, (b - iy) * 64);
  FT_Bitmap bm;
  FT_Bitmap_Init(&bm);
  bm.width = static_cast<unsigned>(r - l);
  bm.rows = static_cast<unsigned>(b - t);
  // One bit a pixel, rounded up to bytes. A positive pitch puts the top row first, so bitmap row 0
  // is device row t.
  bm.pitch = static_cast<int>((bm.width + 7) / 8);
  bm.pixel_mode = FT_PIXEL_MODE_MONO;
  bm.num_grays = 2;
  std::vector<unsigned char> bits(static_cast<size_t>(bm.pitch) * bm.rows, 0);
  bm.buffer = bits.data();
  if (FT_Outline_Get_Bitmap(g.face->glyph->library, &outline, &bm) != 0) return;
  for (unsigned row = 0; row < bm.rows; ++row) {
    const unsigned char* line = bits.data() + static_cast<size_t>(row) * bm.pitch;
    for (unsigned col = 0; col < bm.width; ++col)
      if (line[col >> 3] & (0x80 >> (col & 7)))
        p.pixel(static_cast<int>(l + col), static_cast<int>(t + row), value, R2_COPYPEN);
  }
}

void fillRunRect(Painter& p, const RunFrame& frame, double u0, double v0, double u1, double v1, std::uint32_t value) {
  double xs[4], ys[4];
  frame.toDevice(u0, v0, xs[0], ys[0]);
  frame.toDevice(u1, v0, xs[1], ys[1]);
  frame.toDevice(u0, v1, xs[2], ys[2]);
  frame.toDevice(u1, v1, xs[3], ys[3]);
  // The four turned corners give an upright box, cut to the painter's reach; the loops test only
  // pixels in it.
  const RECT reach = p.bounds();
  const auto lo = [](const double* v) { return std::floor(*std::min_element(v, v + 4)); };
  const auto hi = [](const double* v) { return std::ceil(*std::max_element(v, v + 4)); };
  const long x0 = static_cast<long>(std::max<double>(lo(xs), reach.left));
  const long x1 = static_cast<long>(std::min<double>(hi(xs), reach.right));
  const long y0 = static_cast<long>(std::max<double>(lo(ys), reach.top));
  const long y1 = static_cast<long>(std::min<double>(hi(ys), reach.bottom));
  const double dx = frame.dirX(), dy = frame.dirY();
  for (long y = y0; y < y1; ++y) {
    long runStart = -1;
    // Goes one column past the end, where inside stays false, so that a run reaching x1 is still
    // painted.
    for (long x = x0; x <= x1; ++x) {
      bool inside = false;
      if (x < x1) {
        // The pixel centre in the run's frame.
        const double px = x + 0.5 - frame.ox, py = y + 0.5 - frame.oy;
        // The inverse of toDevice, using that the direction has length 1.
        const double u = px * dx + py * dy, v = px * dy - py * dx;
        // One edge of each pair is excluded, so rectangles sharing an edge do not both paint a
        // centre lying on it.
        inside = u >= u0 && u < u1 && v > v0 && v <= v1;
      }
      if (inside && runStart < 0) runStart = x;
      if (!inside && runStart >= 0) {
        p.spanValue(static_cast<int>(y), static_cast<int>(runStart), static_cast<int>(x), value, R2_COPYPEN);
        runStart = -1;
      }
    }
  }
}

}  // namespace zun::gdi
