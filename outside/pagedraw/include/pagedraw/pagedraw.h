// Vector pages on cairo: a document of pages of any size, text drawn with
// embedded font subsets whose glyphs carry their Unicode text, and the
// font metrics the writers report to their callers. Coordinates are points
// with the origin at the lower left of the page, as in PDF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pagedraw {

// A font file and the face in it.
struct FontFile {
  std::string path;
  int index = 0;
};

// The font file of a path (taken as it is when the file exists) or of a
// fontconfig pattern ("IPAGothic", "OCR B:style=Regular"); false when
// neither finds a file.
bool resolveFont(const std::string& fileOrPattern, FontFile* out);

// Metrics in 1000 units per em.
struct FontMetrics {
  int ascent = 0;
  int descent = 0;  // negative below the baseline
  int defaultWidth = 0;
};
struct CodeWidth {
  char32_t code;
  int width;
};
// The metrics and the advance of every character of the font's map in the
// basic plane, in code order; false when the file is no font.
bool measureFont(const FontFile& file, FontMetrics* metrics, std::vector<CodeWidth>* widths);

// How a face is drawn: synthesised emboldening and slant, and the
// vertical forms ("vert") of a face used for vertical text.
struct FaceStyle {
  bool bold = false;
  bool italic = false;
  bool vertical = false;
};

// The state of one text run. The matrix maps text space (points, y up)
// onto the page at the run's position.
struct TextStyle {
  double size = 10;                 // points
  double spacing = 0;               // added after each character, in text space
  double horizontalScale = 100;     // percent
  double matrix[4] = {1, 0, 0, 1};  // a, b, c, d
  double rgb[3] = {0, 0, 0};        // 0 to 1
};

// How a path's outline is stroked: PDF's cap and join numbers (cap 0
// butt, 1 round, 2 projecting square; join 0 mitre, 1 round, 2 bevel), the
// dash and gap lengths, and a width below 0 for no outline.
struct LineStyle {
  double width = 1;  // points
  int cap = 0;
  int join = 0;
  std::vector<double> dashes;
  double rgb[3] = {0, 0, 0};
};
// How a closed path is filled: -1 not at all, 0 solid, 1 to 9 the shading
// patterns (8 x 8 cells of 0.24 point, ink in the colour, the rest
// showing what lies beneath); above 9 solid.
struct FillStyle {
  int pattern = -1;
  double rgb[3] = {0, 0, 0};
};
// A path element: move, line, curve point (three make one cubic segment:
// two control points and the end), close.
struct PathPoint {
  enum Operation { kMove, kLine, kCurve, kClose } operation;
  double x, y;
};

// A picture to place: its pixels as 0xAARRGGBB words (premultiplied, row
// by row from the top) or, for a JPEG file, the file's bytes, which the
// PDF carries as they are; its resolution in dots per inch when the file
// gives one (0 otherwise).
struct Picture {
  int width = 0, height = 0;
  double dpiX = 0, dpiY = 0;
  std::vector<uint32_t> pixels;
  std::string jpeg;
  bool alpha = false;  // some pixels are transparent
};
// A BMP file's pixels (1, 4, 8, 16, 24 and 32 bits, uncompressed or RLE,
// either row order); false for anything else or a file cut short.
bool readBmp(const unsigned char* data, size_t size, Picture* out);
// The size and resolution of a JPEG file from its frame header; false when
// it is none.
bool readJpeg(const std::string& bytes, Picture* out);
// A BMP, JPEG or PNG file's picture (by its contents); false when it is
// none of them or cannot be read.
bool loadPicture(const std::string& bytes, Picture* out);
// Whether a file's bytes are a TIFF file's (by its byte order mark).
bool isTiff(const std::string& bytes);
// A TIFF file's first page (a path through the layer) as the bytes of a
// BMP file, made by the bitmap converter at the file's resolution
// (defaultDpi where it states none); false when the converter is missing
// or refuses the file.
bool tiffAsBmp(const char* file, double defaultDpi, std::string* bmp);
// Makes the pixels from low to high (each component, 0 to 255) transparent.
void maskColours(Picture* picture, const unsigned char low[3], const unsigned char high[3]);

// A rectangle of the page: left, bottom, width, height in points.
struct Area {
  double x, y, width, height;
};

// What a document's file is: PDF, or level 3 PostScript with DSC comments
// (no outline entries there).
enum class Format { kPdf, kPostScript };

class Document {
 public:
  explicit Document(Format format = Format::kPdf);
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // The face of a font file in a style, loaded once per document; -1 when
  // it cannot be loaded.
  int face(const FontFile& file, const FaceStyle& style);
  // Begins a page of width x height points whose drawing the matrix (a, b,
  // c, d, e, f) maps onto it; false while a page is open or after finish.
  bool beginPage(double width, double height, const double matrix[6]);
  bool endPage();
  // Changes the matrix of the open page's drawing from here on (as
  // beginPage's), so that one page can show several pages' drawing side by
  // side, the drawing clipped to an area of it when clip is given; false
  // when no page is open or a value is not finite.
  bool setPageMatrix(const double matrix[6], const Area* clip = nullptr);
  // Draws text (UTF-8) at (x, y) with a face of this document.
  bool drawText(int face, const TextStyle& style, double x, double y, std::string_view utf8);
  // Fills the path, then strokes its outline; false when the path is
  // malformed (a curve without its three points, no move first) or no page
  // is open.
  bool drawPath(const std::vector<PathPoint>& path, const LineStyle& line, const FillStyle& fill);
  // Fills rectangles of the page in one colour (a barcode's bars).
  bool fillAreas(const std::vector<Area>& areas, const double rgb[3]);
  // Draws a picture into an area of the page, clipped to another.
  bool drawPicture(const Picture& picture, const Area& place, const Area& clip);
  // An outline entry (level 0 at the top, each level under the last entry
  // of the level above) that shows a position of the open page: a point of
  // its drawing (before the page's matrix), or its top left corner when
  // point is null; false when no page is open.
  bool addOutline(int level, bool open, bool bold, bool italic, const std::string& utf8, const double* point);
  // Forms: drawing recorded once, which the file carries once and every
  // page that places it shows. addForm calls draw, whose drawing calls go
  // into the form (also while a page is open), twice: first to find where
  // it inks, then to record it. Form space has y up with its origin height
  // points below the form's top edge; what is drawn is kept whole, also
  // beyond the height. The form's number, or -1 when draw answered false
  // or cairo failed. placeForm draws a form on the open page with a matrix
  // (a, b, c, d, e, f) that maps form space onto the page's drawing.
  int addForm(double height, const std::function<bool()>& draw);
  bool placeForm(int form, const double matrix[6]);
  // A DSC comment ("%%IncludeFeature: *Duplex DuplexNoTumble") of the open
  // PostScript page's set-up, written before its drawing; false for a PDF
  // document, no open page, or a text that is no one-line comment.
  bool addPageSetup(const std::string& comment);
  // The document's title (UTF-8): the PDF's Title, the PostScript file's
  // %%Title comment; false for PostScript once a page has ended (the
  // header is written), or for a text with a line break.
  bool setTitle(const std::string& utf8);
  int pagesEnded() const;
  bool pageOpen() const;
  // Ends the document and hands the file's bytes to sink, a piece at
  // a time; false when cairo or the sink failed or the document was
  // finished already.
  bool finish(const std::function<bool(const char*, size_t)>& sink);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace pagedraw
