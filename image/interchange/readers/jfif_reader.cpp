// The JFIF reader (format 274): the JPEG library decodes the file through
// a source manager over the source object's storage and an error manager
// that returns through a jump buffer; the samples land in one plane (grey)
// or three (red, green, blue).
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <iterator>

// The JPEG library's header needs the declarations of stdio first.
#include <jpeglib.h>
// Its message codes.
#include <jerror.h>

#include "interchange.h"

namespace {

// Decodes a JPEG file into 8-bit planes by driving the JPEG library with callbacks over object
// storage. imgReadJfif opens both objects and owns every resource, and runDecoder connects the
// callbacks, reads the file's header and, as the mode asks, sets attributes and decodes. The
// library pulls input through imgJfifFillInput while readScanlines pulls rows out and putLine
// spreads them over the planes. A fatal library error jumps from imgJfifErrorExit back into
// runDecoder, so whatever must be released is kept in the JfifRead record and not in local
// variables.
constexpr std::uint32_t kBufferBytes = 4096;
constexpr int kBatchRows = 16;  // the tallest row group of a 2 x 2 sampled file
constexpr std::int32_t kColourSpaceRgb = 121;
constexpr JOCTET kEndOfImage[2] = {0xFF, 0xD9};

// The library's source manager first, so that the decompression record's
// source pointer leads back to the whole record.
struct JfifSource {
  jpeg_source_mgr pub;
  ImgContext context;
  ImgStorage* view;
  JOCTET* buffer;
  std::int64_t size;
  // The next source byte to load into buffer, not the library's position, which lies up to one
  // block behind.
  std::int64_t offset;
  std::jmp_buf jump;
  // True until a first block has been delivered; it tells an empty source from one that ends
  // early.
  bool startOfFile;
};

// Valid only while cinfo->src points at the pub member of a JfifSource, as runDecoder sets it.
JfifSource* sourceOf(j_decompress_ptr cinfo) { return reinterpret_cast<JfifSource*>(cinfo->src); }

void imgJfifInitSource(j_decompress_ptr cinfo) {
  JfifSource* s = sourceOf(cinfo);
  s->offset = 0;
  // An empty buffer makes the library ask for the first block as soon as it needs a byte.
  s->pub.bytes_in_buffer = 0;
  s->startOfFile = true;
}

// Hands the library the next block of the source; past the end an
// end-of-image marker, with the premature-end warning.
boolean imgJfifFillInput(j_decompress_ptr cinfo) {
  JfifSource* s = sourceOf(cinfo);
  const std::int64_t left = s->size - s->offset;
  // A source of 10000 bytes arrives as blocks of 4096, 4096 and 1808.
  const std::int64_t want = left > static_cast<std::int64_t>(kBufferBytes) ? kBufferBytes : left;
  const std::int64_t got = want > 0 ? imgReadBytes(s->context, s->view, s->offset, s->buffer, want) : 0;
  // A failed read is treated like the end of the source. With nothing delivered yet it is a fatal
  // error, and ERREXIT does not return. Later the marker lets the library finish with what it has,
  // so a truncated file can still yield an image.
  if (got <= 0) {
    if (s->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    s->pub.next_input_byte = kEndOfImage;
    s->pub.bytes_in_buffer = sizeof kEndOfImage;
    return TRUE;
  }
  s->offset += got;
  s->pub.next_input_byte = s->buffer;
  s->pub.bytes_in_buffer = static_cast<std::size_t>(got);
  s->startOfFile = false;
  return TRUE;
}

// Drops whole buffers until the target lies in the current one. Skipping 5000 bytes with 1000
// buffered leaves 4000 to skip in a fresh block of 4096, and 96 bytes remain. The result of
// imgJfifFillInput needs no check, as it returns TRUE whenever it returns.
void imgJfifSkipInput(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  JfifSource* s = sourceOf(cinfo);
  while (count > static_cast<long>(s->pub.bytes_in_buffer)) {
    count -= static_cast<long>(s->pub.bytes_in_buffer);
    imgJfifFillInput(cinfo);
  }
  s->pub.next_input_byte += count;
  s->pub.bytes_in_buffer -= static_cast<std::size_t>(count);
}

// The library requires this callback, but the buffer belongs to imgReadJfif, which frees it.
void imgJfifTermSource(j_decompress_ptr) {}

// Neither errors nor warnings are shown or logged.
void imgJfifOutputMessage(j_common_ptr) {}

// The library demands that its error exit never return. The jump lands in runDecoder, whose frame
// is still active while the library runs.
[[noreturn]] void imgJfifErrorExit(j_common_ptr cinfo) {
  (*cinfo->err->output_message)(cinfo);
  std::longjmp(sourceOf(reinterpret_cast<j_decompress_ptr>(cinfo))->jump, 1);
}

// Everything one read holds; released on every path, the error exit's too.
struct JfifRead {
  // The record lies outside runDecoder's stack frame, so its values stay defined after a jump.
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errors;
  JfifSource source;
  bool created;
  ImgContext context;
  ImgObject sourceObject;
  ImgObject destination;
  ImgAccessor* reader;
  ImgAccessor* writer;
  JSAMPLE* row;
  std::int32_t mode;
};

// Looks at the first component's factors and requires 1 x 1 for the others: 2 x 2 followed by two
// 1 x 1 components gives 240. Other layouts, such as 4 x 1, give 0.
std::int32_t samplingCode(const jpeg_decompress_struct& c) {
  if (c.num_components != 1 && c.num_components != 3) return 0;
  for (int i = 1; i < c.num_components; ++i) {
    if (c.comp_info[i].h_samp_factor != 1 || c.comp_info[i].v_samp_factor != 1) return 0;
  }
  const int h = c.comp_info[0].h_samp_factor, v = c.comp_info[0].v_samp_factor;
  return h == 1 && v == 1 ? 238 : h == 2 && v == 1 ? 239 : h == 1 && v == 2 ? 273 : h == 2 && v == 2 ? 240 : 0;
}

// Entry i of each plane of a grey image's table: i × 255 / (entries − 1);
// a table of one entry holds 0.
int fillGreyRamp(JfifRead* j, ImgObject lut) {
  const std::intptr_t entries = imgAttributeOf(j->context, lut, "xDimension");
  // A table without entries or of another data type is left as it is, which is no error.
  if (entries <= 0 || imgAttributeOf(j->context, lut, "dataType") != IPI_NONNEGATIVE) return IPI_NO_ERROR;
  if (int code = Ipi006a(j->context, lut, "bDimension", 3)) return code;  // the three planes
  auto* planes = static_cast<std::uint8_t*>(imgAlloc(j->context, 3 * static_cast<std::size_t>(entries)));
  if (!planes) return Ipi003b(j->context);
  for (std::intptr_t i = 0; i < entries; ++i) {
    // With 4 entries the values are 0, 85, 170 and 255; with 256 each entry holds its own index.
    // The test for one entry avoids a division by zero.
    const auto v = static_cast<std::uint8_t>(entries == 1 ? 0 : i * 255 / (entries - 1));
    for (int c = 0; c < 3; ++c) planes[c * entries + i] = v;
  }
  ImgAccessor* writer = imgOpenAccessor(j->context, lut, "w", 1, nullptr, 0);
  int code = writer ? IPI_NO_ERROR : Ipi003b(j->context);
  if (code == IPI_NO_ERROR &&
      imgWriteBytes(j->context, writer->dataView, 0, planes, 3 * static_cast<std::int64_t>(entries)) != 3 * entries) {
    code = Ipi003b(j->context);
  }
  imgCloseAccessor(j->context, writer);
  imgFree(j->context, planes);
  return code;
}

// Gives the destination the file's geometry, then replaces j->writer, so a pointer to the old
// writer or its view must not be kept across this call.
int copyHeader(JfifRead* j) {
  ImgContext context = j->context;
  const jpeg_decompress_struct& c = j->cinfo;
  const std::intptr_t format = imgAttributeOf(context, j->destination, "fileFormat");
  const bool jpegGroup = format == IPI_FILE_JFIF || format == IPI_FILE_JPEG_STREAM;
  const ImgAttr header[] = {{"xDimension", static_cast<std::intptr_t>(c.image_width)},
                            {"yDimension", static_cast<std::intptr_t>(c.image_height)},
                            {"zDimension", 1},
                            {"tDimension", 1},
                            {"bDimension", c.num_components},
                            {"dataType", IPI_NONNEGATIVE},
                            {"bitOrder", IPI_MSB_FIRST},
                            {"byteOrder", IPI_MSB_FIRST},
                            {"dataPrecision", c.data_precision},
                            {"compression", IPI_COMPRESSION_NONE},
                            {"colourSpace", kColourSpaceRgb},
                            {"samplingFactor", samplingCode(c)},
                            {"size", static_cast<std::intptr_t>(j->source.size)},
                            {jpegGroup ? "progressive" : nullptr, c.progressive_mode ? 1 : 0}};
  if (int code = Ipi006(context, j->destination, header, static_cast<int>(std::size(header)))) return code;
  const auto lut = reinterpret_cast<ImgObject>(imgAttributeOf(context, j->destination, "lut"));
  if (lut && c.num_components == 1 && imgObjectIs(context, lut, IPI_LOOKUP_TABLE)) {
    if (int code = fillGreyRamp(j, lut)) return code;
  }
  // The destination's view is made anew over its new geometry.
  imgCloseAccessor(context, j->writer);
  j->writer = imgOpenAccessor(context, j->destination, "w", 1, nullptr, 0);
  return j->writer ? IPI_NO_ERROR : Ipi003b(context);
}

// Writes one band of one decoded row at a sample offset in the destination. Colour rows are
// interleaved, so band 1 starts at byte 1 of the row and goes on with bytes 4 and 7.
int putLine(JfifRead* j, const JSAMPLE* row, std::int64_t offset, std::int64_t width, int band, int bands) {
  ImgStorage* view = j->writer->dataView;
  std::uint8_t* line = imgLineForWrite(j->context, view, offset);
  if (!line) return Ipi003b(j->context);
  if (bands == 1) {
    std::memcpy(line, row, static_cast<std::size_t>(width));
  } else {
    imgTakeBand(row + band, 3, line, width);
  }
  return imgCommitLine(j->context, view, offset) ? IPI_NO_ERROR : Ipi003b(j->context);
}

int readScanlines(JfifRead* j) {
  jpeg_decompress_struct& c = j->cinfo;
  const ImgAccessor* d = j->writer;
  const int bands = c.num_components;
  if (bands != 1 && bands != 3) return imgFail(j->context, IPI_SEMANTIC_ERROR);
  // The library delivers 8-bit samples that are copied unchanged, so the destination must hold the
  // same kind.
  if (d->dataType != IPI_NONNEGATIVE || d->dataView->elementBits != 8) {
    return imgFail(j->context, IPI_MISMATCH_DATA_TYPE);
  }
  // In IPI_IMPORT_DATA mode the destination keeps its own geometry, which may differ from the
  // file's. Rows are cut to the narrower width, and columns beyond the file's width are not taken
  // from it.
  const std::int64_t width = d->xDimension < static_cast<std::int64_t>(c.image_width) ? d->xDimension : c.image_width;
  // The distance between planes: for 640 x 480 it is 307200, so row 10 of band 2 starts at 2 *
  // 307200 + 10 * 640 = 620800.
  const std::int64_t planeStep =
      static_cast<std::int64_t>(d->xDimension) * d->yDimension * d->zDimension * d->tDimension;
  // A destination with fewer bands gets the first ones only, so one band receives just the red of
  // a colour file.
  const int planes = bands < d->bDimension ? bands : d->bDimension;
  jpeg_start_decompress(&c);
  // Several rows a call let the library upsample and convert them in place.
  JSAMPROW rows[kBatchRows];
  // Matches the library's default output, one grey sample or three colour samples a pixel at full
  // size.
  const std::size_t rowBytes = static_cast<std::size_t>(c.image_width) * static_cast<std::size_t>(bands);
  for (int k = 0; k < kBatchRows; ++k) rows[k] = j->row + k * rowBytes;
  // Goes on to the file's last row even when the destination has fewer, because
  // jpeg_finish_decompress raises an error if rows are left unread.
  while (c.output_scanline < c.output_height) {
    // Taken before the call, since the library advances output_scanline by the rows it returns.
    const std::int64_t first = c.output_scanline;
    const JDIMENSION got = jpeg_read_scanlines(&c, rows, kBatchRows);
    for (JDIMENSION k = 0; k < got && first + k < d->yDimension; ++k) {
      for (int band = 0; band < planes; ++band) {
        const std::int64_t offset = band * planeStep + (first + k) * d->xDimension;
        if (int code = putLine(j, rows[k], offset, width, band, bands)) return code;
      }
    }
  }
  jpeg_finish_decompress(&c);
  return IPI_NO_ERROR;
}

// The library's part: a return through the jump buffer ends it with -1.
// No object with a destructor lives in this frame or below it.
int runDecoder(JfifRead* j) {
  // Must come before any library call that can fail, as the error exit jumps here. The second
  // return, with a nonzero value, reports the failure.
  if (setjmp(j->source.jump)) return imgFail(j->context, IPI_SYSTEM_ERROR);
  jpeg_decompress_struct& c = j->cinfo;
  // Set before jpeg_create_decompress, which already reports its own errors through it.
  c.err = jpeg_std_error(&j->errors);
  j->errors.error_exit = imgJfifErrorExit;
  j->errors.output_message = imgJfifOutputMessage;
  jpeg_create_decompress(&c);
  j->created = true;
  j->source.pub.init_source = imgJfifInitSource;
  j->source.pub.fill_input_buffer = imgJfifFillInput;
  j->source.pub.skip_input_data = imgJfifSkipInput;
  j->source.pub.resync_to_restart = jpeg_resync_to_restart;
  j->source.pub.term_source = imgJfifTermSource;
  c.src = &j->source.pub;
  // TRUE makes a file that holds only tables and no image an error, which arrives through the
  // jump.
  jpeg_read_header(&c, TRUE);
  if (j->mode != IPI_IMPORT_DATA) {
    // Needs the header just read, and must precede decoding so that the rows go through the new
    // writer.
    if (int code = copyHeader(j)) return code;
  }
  if (j->mode == IPI_IMPORT_HEADER) return IPI_NO_ERROR;
  // Room for a full batch: a colour file 1000 pixels wide takes 1000 * 3 * 16 = 48000 bytes. The
  // pointer is kept in j so that imgReadJfif can free it after a jump too.
  j->row = static_cast<JSAMPLE*>(imgAlloc(
      j->context, static_cast<std::size_t>(c.image_width) * static_cast<std::size_t>(c.num_components) * kBatchRows));
  if (!j->row) return Ipi003b(j->context);
  return readScanlines(j);
}

}  // namespace

int imgReadJfif(ImgContext context, ImgObject source, ImgObject destination, std::int32_t mode) {
  if (!imgFindObject(context, source) || !imgFindObject(context, destination)) {
    return imgFail(context, IPI_NON_PERMISSIBLE_OPTION);
  }
  auto* j = static_cast<JfifRead*>(imgAlloc(context, sizeof(JfifRead)));
  if (!j) return Ipi003b(context);
  j->context = context;
  j->sourceObject = source;
  j->destination = destination;
  j->mode = mode;
  j->reader = imgOpenAccessor(context, source, "r", 1, nullptr, 0);
  // This first writer serves IPI_IMPORT_DATA mode; in the other modes copyHeader replaces it.
  j->writer = j->reader ? imgOpenAccessor(context, destination, "w", 1, nullptr, 0) : nullptr;
  int code = j->writer ? IPI_NO_ERROR : Ipi003b(context);
  if (code == IPI_NO_ERROR) {
    j->source.context = context;
    j->source.view = j->reader->dataView;
    j->source.size = imgSourceLength(context, source, j->reader->dataView);
    j->source.buffer = static_cast<JOCTET*>(imgAlloc(context, kBufferBytes));
    // A negative length means the source's size could not be had, and decoding is not started.
    if (j->source.size < 0) code = imgFail(context, IPI_SYSTEM_ERROR);
    if (code == IPI_NO_ERROR && !j->source.buffer) code = Ipi003b(context);
  }
  if (code == IPI_NO_ERROR) code = runDecoder(j);
  // The library's record lies inside j, so it must be destroyed before j is freed.
  if (j->created) jpeg_destroy_decompress(&j->cinfo);
  imgFree(context, j->row);
  imgFree(context, j->source.buffer);
  imgCloseAccessor(context, j->writer);
  imgCloseAccessor(context, j->reader);
  imgFree(context, j);
  return code;
}
