// The JFIF writer (format 274): the JPEG library compresses the rows; its
// destination manager is replaced by one that writes 4096-byte blocks
// through the destination's storage, its error exit returns through a jump
// buffer with -1, and its messages are neither shown nor logged.
#include <csetjmp>
#include <cstdio>
#include <cstring>

// The JPEG library's header needs the declarations of stdio first.
#include <jpeglib.h>
// Its message codes.
#include <jerror.h>

#include "writers/writers.h"

namespace {

constexpr std::size_t kBufferBytes = 4096;
constexpr std::int32_t kSampling1x1 = 238, kSampling2x1 = 239, kSampling1x2 = 273, kSampling2x2 = 240;

// The library's destination manager first, so that the compressor's
// destination pointer leads back to the whole record.
struct JfifDestination {
  jpeg_destination_mgr pub;
  ImgContext context;
  ImgAccessor* writer;
  JOCTET* buffer;
  std::int64_t fileOffset;
  std::jmp_buf jump;
};

JfifDestination* destinationOf(j_compress_ptr cinfo) { return reinterpret_cast<JfifDestination*>(cinfo->dest); }

bool putBlock(JfifDestination* d, std::size_t count) {
  if (count == 0) return true;
  if (imgWriteBytes(d->context, d->writer->dataView, d->fileOffset, d->buffer, static_cast<std::int64_t>(count)) !=
      static_cast<std::int64_t>(count)) {
    return false;
  }
  d->fileOffset += static_cast<std::int64_t>(count);
  return true;
}

void imgJpegFileInitDestination(j_compress_ptr cinfo) {
  JfifDestination* d = destinationOf(cinfo);
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = kBufferBytes;
  d->fileOffset = 0;
}

boolean imgJpegFileEmptyBuffer(j_compress_ptr cinfo) {
  JfifDestination* d = destinationOf(cinfo);
  if (!putBlock(d, kBufferBytes)) ERREXIT(cinfo, JERR_FILE_WRITE);
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = kBufferBytes;
  return TRUE;
}

void imgJpegFileTermDestination(j_compress_ptr cinfo) {
  JfifDestination* d = destinationOf(cinfo);
  if (!putBlock(d, kBufferBytes - d->pub.free_in_buffer)) ERREXIT(cinfo, JERR_FILE_WRITE);
}

// Neither errors nor warnings are shown or logged.
void imgJpegFileOutputMessage(j_common_ptr) {}

[[noreturn]] void imgJpegFileErrorExit(j_common_ptr cinfo) {
  (*cinfo->err->output_message)(cinfo);
  std::longjmp(destinationOf(reinterpret_cast<j_compress_ptr>(cinfo))->jump, 1);
}

// Everything one write holds; released on every path, the error exit's too.
struct JfifWrite {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  JfifDestination destination;
  bool created;
  ImgContext context;
  ImgObjectRecord* source;
  ImgObjectRecord* file;
  ImgAccessor* reader;
  JSAMPLE* row;
  ImgRanges ranges;
  int bands;
};

bool sameImageClass(const ImgObjectRecord* s, const ImgObjectRecord* d) {
  const ImgClass c = s->objectClass;
  return c == d->objectClass &&
         (c == imgClass(IPI_COLOUR_IMAGE) || c == imgClass(IPI_GENERIC_IMAGE) || c == imgClass(IPI_MONOCHROME_IMAGE));
}

int samplingOf(std::int32_t factor, int* h, int* v) {
  switch (factor) {
    case kSampling1x1:
      *h = 1, *v = 1;
      return IPI_NO_ERROR;
    case kSampling2x1:
      *h = 2, *v = 1;
      return IPI_NO_ERROR;
    case kSampling1x2:
      *h = 1, *v = 2;
      return IPI_NO_ERROR;
    case kSampling2x2:
      *h = 2, *v = 2;
      return IPI_NO_ERROR;
    default:
      return IPI_NON_PERMISSIBLE_OPTION;
  }
}

// One row of the plane: grey as read, RGB interleaved from bands 0, 1, 2.
int rowOf(JfifWrite* j, std::int64_t y, JSAMPLE** out) {
  const ImgAccessor* a = j->reader;
  if (j->bands == 1) {
    *out = imgLineForRead(j->context, j->reader->dataView, imgLineOffset(a, 0, 0, 0, y));
    return *out ? IPI_NO_ERROR : Ipi003b(j->context);
  }
  // A line of a file view stays valid only until the next line is asked
  // for: there red and green are copied out first.
  const std::int64_t n = j->ranges.x;
  const bool stable = imgIsMemoryView(j->reader->dataView);
  const std::uint8_t* red = imgLineForRead(j->context, j->reader->dataView, imgLineOffset(a, 0, 0, 0, y));
  if (!red) return Ipi003b(j->context);
  if (!stable) red = static_cast<const std::uint8_t*>(std::memcpy(j->row + 3 * n, red, static_cast<std::size_t>(n)));
  const std::uint8_t* green = imgLineForRead(j->context, j->reader->dataView, imgLineOffset(a, 1, 0, 0, y));
  if (!green) return Ipi003b(j->context);
  if (!stable) {
    green = static_cast<const std::uint8_t*>(std::memcpy(j->row + 4 * n, green, static_cast<std::size_t>(n)));
  }
  const std::uint8_t* blue = imgLineForRead(j->context, j->reader->dataView, imgLineOffset(a, 2, 0, 0, y));
  if (!blue) return Ipi003b(j->context);
  JSAMPLE* to = j->row;
  for (std::int64_t x = 0; x < n; ++x, to += 3) {
    to[0] = red[x];
    to[1] = green[x];
    to[2] = blue[x];
  }
  *out = j->row;
  return IPI_NO_ERROR;
}

// The compression of the one plane; a library error jumps back with -1.
int compress(JfifWrite* j) {
  jpeg_compress_struct* c = &j->cinfo;
  if (setjmp(j->destination.jump)) return imgFail(j->context, IPI_SYSTEM_ERROR);
  const ImgAttributes& d = j->file->attributes;
  c->err = jpeg_std_error(&j->errors);
  j->errors.error_exit = imgJpegFileErrorExit;
  j->errors.output_message = imgJpegFileOutputMessage;
  jpeg_create_compress(c);
  j->created = true;
  c->dest = &j->destination.pub;
  j->destination.pub.init_destination = imgJpegFileInitDestination;
  j->destination.pub.empty_output_buffer = imgJpegFileEmptyBuffer;
  j->destination.pub.term_destination = imgJpegFileTermDestination;
  c->image_width = static_cast<JDIMENSION>(j->ranges.x);
  c->image_height = static_cast<JDIMENSION>(j->ranges.y);
  c->input_components = j->bands;
  c->in_color_space = j->bands == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(c);
  jpeg_set_quality(c, d.scaleFactor, TRUE);
  const bool progressive = j->file->formatInfo && j->file->formatInfo->jpeg.progressive;
  if (progressive) jpeg_simple_progression(c);
  int h = 1, v = 1;
  samplingOf(d.samplingFactor, &h, &v);
  c->comp_info[0].h_samp_factor = h;
  c->comp_info[0].v_samp_factor = v;
  c->arith_code = FALSE;
  jpeg_start_compress(c, TRUE);
  for (std::int64_t y = 0; y < j->ranges.y; ++y) {
    JSAMPLE* row = nullptr;
    if (int code = rowOf(j, y, &row)) return code;  // the library's stream is abandoned by jpeg_destroy
    jpeg_write_scanlines(c, &row, 1);
  }
  jpeg_finish_compress(c);
  return IPI_NO_ERROR;
}

int checkAndPlan(JfifWrite* j, ImgAccessor* writer) {
  const ImgAttributes& s = j->source->attributes;
  const ImgAttributes& d = j->file->attributes;
  if (d.fileFormat != IPI_FILE_JFIF || !sameImageClass(j->source, j->file) || d.compression != IPI_COMPRESSION_NONE) {
    return imgFail(j->context, IPI_NON_PERMISSIBLE_OPTION);
  }
  int h = 0, v = 0;
  if (samplingOf(d.samplingFactor, &h, &v)) return imgFail(j->context, IPI_NON_PERMISSIBLE_OPTION);
  j->ranges = imgCommonRanges(j->reader, writer);
  // Every plane would start its own stream at offset 0 of the one file.
  if (static_cast<std::int64_t>(s.zDimension) * s.tDimension > 1 || j->ranges.z * j->ranges.t > 1) {
    return imgFail(j->context, IPI_NON_PERMISSIBLE_OPTION);
  }
  if (d.bDimension != 1 && d.bDimension != 3) return imgFail(j->context, IPI_MISMATCH_DATA_TYPE);
  j->bands = d.bDimension;
  // Rows are handed over a byte a sample: other samples would be misread.
  if (s.dataType != IPI_NONNEGATIVE || s.bDimension < j->bands || j->ranges.x < 1 || j->ranges.y < 1) {
    return imgFail(j->context, IPI_MISMATCH_DATA_TYPE);
  }
  return IPI_NO_ERROR;
}

}  // namespace

int imgWriteJpegFile(ImgContext context, ImgObject source, ImgObject destination) {
  ImgObjectRecord* s = imgCheckObject(context, source);
  ImgObjectRecord* d = s ? imgCheckObject(context, destination) : nullptr;
  if (!d) return Ipi003b(context);
  ImgAccessor* reader = imgOpenAccessor(context, source, "r", 1, nullptr, 0);
  ImgAccessor* writer = reader ? imgOpenAccessor(context, destination, "w", 0, nullptr, 0) : nullptr;
  auto* j = writer ? static_cast<JfifWrite*>(imgAlloc(context, sizeof(JfifWrite))) : nullptr;
  int code = j ? IPI_NO_ERROR : Ipi003b(context);
  if (j) {
    j->context = context;
    j->source = s;
    j->file = d;
    j->reader = reader;
    j->destination.context = context;
    j->destination.writer = writer;
    code = checkAndPlan(j, writer);
  }
  if (code == IPI_NO_ERROR) {
    j->destination.buffer = static_cast<JOCTET*>(imgAlloc(context, kBufferBytes));
    j->row = static_cast<JSAMPLE*>(imgAlloc(context, static_cast<std::size_t>(5 * j->ranges.x)));
    code = j->destination.buffer && j->row ? compress(j) : Ipi003b(context);
  }
  if (j) {
    if (j->created) jpeg_destroy_compress(&j->cinfo);
    imgFree(context, j->row);
    imgFree(context, j->destination.buffer);
    imgFree(context, j);
  }
  imgCloseAccessor(context, writer);
  imgCloseAccessor(context, reader);
  return code;
}
