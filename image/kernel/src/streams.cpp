// Byte blocks at an offset and sequential bit streams (most significant bit
// first, a 0x00 stuffed after every 0xFF) over a storage view.
#include <cstring>

#include "kernel.h"
#include "w32base/files.h"

namespace {

// The test subtracts count from capacity instead of adding it to offset, so a huge offset cannot
// overflow the sum. With a capacity of 10, offset 8 and count 2 pass, while count 3 fails because
// 8 > 7.
bool withinCapacity(const ImgStorage* view, std::int64_t offset, std::int64_t count) {
  return offset >= 0 && count >= 0 && offset <= view->capacity - count;
}

// The next stream byte for the bit reader. A file refill that delivers less
// than a whole buffer marks the end of the file: a byte past it gives -1.
int fetch(ImgContext context, ImgStorage* view, std::uint32_t* byte) {
  if (imgIsMemoryView(view)) {
    if (view->byteCounter >= view->dataSize) {
      imgReportError(context, IPI_INSUFFICIENT_SIZE);
      return IPI_INSUFFICIENT_SIZE;
    }
    *byte = view->data[view->byteCounter++];
    return IPI_NO_ERROR;
  }
  // A view opened with mode "r" starts with ioPosition equal to ioLimit, so the first call already
  // refills the buffer.
  if (view->ioPosition >= view->ioLimit) {
    DWORD got = 0;
    if (view->ioAtEnd || !ReadFile(view->file, view->ioBuffer, IPI_IO_BUFFER_BYTES, &got, nullptr) || got == 0) {
      imgReportError(context, IPI_SYSTEM_ERROR);
      return IPI_SYSTEM_ERROR;
    }
    // The bytes of a short read are still served. Only the next refill fails, without calling
    // ReadFile again. A file that ends exactly on a buffer boundary is caught by got == 0 instead.
    view->ioAtEnd = got < static_cast<DWORD>(IPI_IO_BUFFER_BYTES);
    view->ioLimit = static_cast<std::int32_t>(got);
    view->ioPosition = 0;
    // ReadFile is called directly because imgReadStorage treats a short count as an error, so
    // filePosition has to be advanced here.
    view->filePosition += got;
  }
  *byte = view->ioBuffer[view->ioPosition++];
  return IPI_NO_ERROR;
}

// A stream value has 1 to 32 bits.
bool validWidth(ImgContext context, int n) {
  if (n >= 1 && n <= 32) return true;
  imgReportError(context, IPI_OUT_OF_RANGE);
  return false;
}

// Fills result from bit n - 1 down and stores it only when all n bits were read. After a failure
// the bits already taken stay consumed.
int readBits(ImgContext context, ImgStorage* view, std::uint32_t* result, int n, bool unstuff) {
  if (!validWidth(context, n)) return IPI_OUT_OF_RANGE;
  std::uint32_t value = 0;
  for (int bit = n - 1; bit >= 0; --bit) {
    // A mask of 0x80 means that no bit of pendingByte is in use. The fetch waits until a bit is
    // needed, so reading the last bit of the data does not run past its end.
    if (view->bitMask == 0x80) {
      if (int code = fetch(context, view, &view->pendingByte)) return code;
      if (unstuff && view->pendingByte == 0xFF) {
        // The stuffed byte is consumed together with its 0xFF, before the bits of the 0xFF are
        // handed out.
        std::uint32_t stuffing = 0;
        if (int code = fetch(context, view, &stuffing)) return code;
        if (stuffing != 0) {
          imgReportError(context, IPI_SEMANTIC_ERROR);
          return IPI_SEMANTIC_ERROR;
        }
      }
    }
    if (view->pendingByte & view->bitMask) value |= 1u << bit;
    view->bitMask >>= 1;
    if (view->bitMask == 0) view->bitMask = 0x80;
  }
  *result = value;
  return IPI_NO_ERROR;
}

int writeBits(ImgContext context, ImgStorage* view, std::uint32_t value, int n, bool stuff) {
  if (!validWidth(context, n)) return IPI_OUT_OF_RANGE;
  for (int bit = n - 1; bit >= 0; --bit) {
    if ((value >> bit) & 1u) view->pendingByte |= view->bitMask;
    view->bitMask >>= 1;
    if (view->bitMask == 0) {
      const auto byte = static_cast<std::uint8_t>(view->pendingByte);
      // Bits are only ever ORed in, so the byte must be cleared before the next one starts.
      view->pendingByte = 0;
      view->bitMask = 0x80;
      if (int code = imgPutStreamByte(context, view, byte)) return code;
      // Ten one bits put out 0xFF and 0x00 and leave 0xC0 pending with the mask at 0x20.
      if (stuff && byte == 0xFF) {
        if (int code = imgPutStreamByte(context, view, 0x00)) return code;
      }
    }
  }
  return IPI_NO_ERROR;
}

}  // namespace

// For a file, byteCounter counts the whole stream and ioPosition only the buffered part.
// imgCloseStorage takes a nonzero byteCounter as the sign of a bit stream and records it as the
// object's size.
int imgPutStreamByte(ImgContext context, ImgStorage* view, std::uint8_t byte) {
  if (imgIsMemoryView(view)) {
    if (view->byteCounter >= view->dataSize) {
      imgReportError(context, IPI_INSUFFICIENT_SIZE);
      return IPI_INSUFFICIENT_SIZE;
    }
    view->data[view->byteCounter++] = byte;
    return IPI_NO_ERROR;
  }
  view->ioBuffer[view->ioPosition++] = byte;
  ++view->byteCounter;
  // Emptying the buffer as soon as it is full keeps the store above inside it.
  if (view->ioPosition == IPI_IO_BUFFER_BYTES) {
    if (!imgWriteStorage(context, view, view->ioBuffer, IPI_IO_BUFFER_BYTES)) return IPI_SYSTEM_ERROR;
    view->ioPosition = 0;
  }
  return IPI_NO_ERROR;
}

std::int64_t imgReadBytes(ImgContext context, ImgStorage* view, std::int64_t offset, void* buffer, std::int64_t count) {
  if (imgIsMemoryView(view)) {
    if (!withinCapacity(view, offset, count)) {
      imgReportError(context, IPI_SYSTEM_ERROR);
      return -1;
    }
    std::memcpy(buffer, view->data + offset, static_cast<std::size_t>(count));
    return count;
  }
  // The seek moves the file pointer that the bit reader and writer advance in sequence, so block
  // access in the middle of a bit stream changes where the stream goes on.
  return imgSeekStorage(context, view, offset) && imgReadStorage(context, view, buffer, count) ? count : -1;
}

// Leaves byteCounter alone, so the close does not take the view for a bit stream.
std::int64_t imgWriteBytes(ImgContext context, ImgStorage* view, std::int64_t offset, const void* buffer,
                           std::int64_t count) {
  if (imgIsMemoryView(view)) {
    if (!withinCapacity(view, offset, count)) {
      imgReportError(context, IPI_SYSTEM_ERROR);
      return -1;
    }
    std::memcpy(view->data + offset, buffer, static_cast<std::size_t>(count));
    return count;
  }
  return imgSeekStorage(context, view, offset) && imgWriteStorage(context, view, buffer, count) ? count : -1;
}

int imgReadBits(ImgContext context, ImgStorage* view, std::uint32_t* result, int n) {
  return readBits(context, view, result, n, true);
}

// Drops the unread bits of the current byte and takes 0xFF as plain data: the bytes FF D8 read as
// 16 bits give 0xFFD8, where imgReadBits reports IPI_SEMANTIC_ERROR.
int imgReadBitsStart(ImgContext context, ImgStorage* view, std::uint32_t* result, int n) {
  view->bitMask = 0x80;
  return readBits(context, view, result, n, false);
}

int imgReadBit(ImgContext context, ImgStorage* view, std::uint32_t* result) {
  return readBits(context, view, result, 1, true);
}

int imgWriteBits(ImgContext context, ImgStorage* view, std::uint32_t value, int n) {
  return writeBits(context, view, value, n, true);
}

// Completes a partial byte with zero bits, then writes value without stuffing. The bits 101 go out
// as 0xA0. The width is checked after that, so n = 0 still completes the byte and then returns
// IPI_OUT_OF_RANGE.
int imgFlushBits(ImgContext context, ImgStorage* view, std::uint32_t value, int n) {
  if (view->bitMask != 0x80) {
    const auto byte = static_cast<std::uint8_t>(view->pendingByte);
    view->pendingByte = 0;
    view->bitMask = 0x80;
    if (int code = imgPutStreamByte(context, view, byte)) return code;
  }
  return writeBits(context, view, value, n, false);
}
