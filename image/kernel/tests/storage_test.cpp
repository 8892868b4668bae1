// Storage views: geometry, the three repositories, temporary files, sizes
// refused before anything is allocated, and the finishing of a new file.
#include <strings.h>

#include <cstring>

#include "test_support.h"
#include "w32base/errors.h"
#include "w32base/files.h"
#include "w32base/sync.h"
#include "w32base/testapi.h"

namespace {

using ipi_test::ContextTest;
typedef ImgObject (*Wrapper)(ImgContext, const char*, ImgObject, const ImgAttr*, int);
using ipi_test::readFile;
using ipi_test::TempFolder;

// Any failure to read the attributes counts as absent, and a folder counts as present.
bool fileExists(const char* name) { return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES; }

TEST_F(ContextTest, GeometryOfLinesAndData) {
  // lineBytes is the most bytes a line may touch, and dataSize is the total rounded up to whole
  // bytes. Ten 1-bit elements starting at the last bit of a byte spread over three bytes, though
  // they fill only two; nine spread over two. For whole bytes, 100·50·3 gives 15000. The
  // histogram's 256 four-byte elements give 1024 with Y ignored, and the matrix's 3·3 elements of
  // 4 bytes give 36 with its 2 bands ignored.
  const struct {
    Wrapper create;
    std::intptr_t dataType, precision, x, y, b;
    std::int64_t lineBytes, dataSize, elementBits;
  } rows[] = {
      {Ipi000b, 18, 1, 10, 1, 1, 3, 2, 1},  // a 1-bit line of 10 may touch 3 bytes
      {Ipi000b, 18, 1, 9, 1, 1, 2, 2, 1},
      {Ipi000b, 18, 1, 16, 1, 1, 2, 2, 1},
      {Ipi000b, 153, 8, 10, 1, 1, 10, 10, 8},
      {Ipi000b, 153, 8, 100, 50, 3, 100, 15000, 8},
      {Ipi000b, 153, 4, 10, 2, 1, 10, 20, 8},         // 4-bit data held in 8-bit elements
      {Ipi000e, 153, 8, 256, 1, 3, 256, 768, 8},      // lookup table: X·B
      {Ipi000d, 175, 32, 256, 7, 1, 1024, 1024, 32},  // histogram: X only
      {Ipi000f, 161, 32, 3, 3, 2, 12, 36, 32},        // matrix: X·Y
      {Ipi000k, 35, 64, 4, 2, 1, 32, 64, 64},         // spectra are sized as images
  };
  for (const auto& row : rows) {
    const ImgAttr pairs[] = {{"repository", IPI_LIBRARY_MEMORY},
                             {"dataType", row.dataType},
                             {"dataPrecision", row.precision},
                             {"xDimension", row.x},
                             {"yDimension", row.y},
                             {"bDimension", row.b}};
    ImgObject object = row.create(context, nullptr, nullptr, pairs, 6);
    ImgStorage* view = imgOpenStorage(context, object, "r", 1);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->lineBytes, row.lineBytes) << row.x;
    EXPECT_EQ(view->dataSize, row.dataSize) << row.x;
    EXPECT_EQ(view->elementBits, row.elementBits) << row.x;
    // Library memory gets a block of just the data size, so the capacity has no slack after the
    // last element.
    EXPECT_EQ(view->capacity, row.dataSize);
    imgCloseStorage(context, view);
    // Opening an object for reading before it has any data also gives it a block, and it counts as
    // initialised afterwards.
    EXPECT_EQ(get(object, "inited"), 1);
  }
}

TEST_F(ContextTest, HugeOrNegativeSizesAreRefusedBeforeAnyAllocation) {
  // Each row defeats a simpler check. 65536·65536 is 2 to the power 32, which wraps to 0 in 32
  // bits; -2·-2 is a harmless-looking 4, so the dimensions must be tested one by one; and the last
  // product still fits in 64 bits, so a limit on the size is needed as well.
  const struct { std::intptr_t x, y; } rows[] = {{65536, 65536}, {-1, 10}, {-2, -2}, {2147483647, 2147483647}};
  for (const auto& row : rows) {
    const ImgAttr pairs[] = {{"repository", IPI_LIBRARY_MEMORY}, {"xDimension", row.x}, {"yDimension", row.y}};
    ImgObject object = Ipi000b(context, nullptr, nullptr, pairs, 3);
    // The counters are reset after the object is created, so that only allocations made by the
    // open are counted.
    ZunTestResetCallCounts();
    EXPECT_EQ(imgOpenStorage(context, object, "w", 1), nullptr) << row.x;
    EXPECT_EQ(Ipi003b(context), IPI_SYSTEM_ERROR);
    EXPECT_EQ(ZunTestCallCount("HeapAlloc"), 0);
    EXPECT_EQ(ZunTestCallCount("GlobalAlloc"), 0);
  }
  ImgObject file = Ipi000b(context, nullptr, nullptr, nullptr, 0);
  // Setting a negative width succeeds; it is refused only when storage is opened. This object
  // keeps the default repository, so here the refusal must come before a temporary file is made.
  ASSERT_EQ(set(file, "xDimension", -1), 0);
  ZunTestResetCallCounts();
  EXPECT_EQ(imgOpenStorage(context, file, "w", 1), nullptr);
  EXPECT_EQ(ZunTestCallCount("GetTempFileNameA"), 0);
}

TEST_F(ContextTest, CallerMemoryNeedsAnAddress) {
  const ImgAttr pairs[] = {{"repository", IPI_CALLER_MEMORY}};
  ImgObject object = Ipi000b(context, nullptr, nullptr, pairs, 1);
  EXPECT_EQ(imgOpenStorage(context, object, "r", 1), nullptr);
  EXPECT_EQ(Ipi003b(context), IPI_NON_PERMISSIBLE_OPTION);
  // An unknown repository value is likewise accepted when set and refused at the open.
  ASSERT_EQ(set(object, "repository", 77), 0);
  EXPECT_EQ(imgOpenStorage(context, object, "r", 1), nullptr) << "no repository, no view";
}

// A four-byte library-memory object whose data is text, written through a view.
ImgObject libraryMemoryHolding(ImgContext context, const char* text) {
  // The dimensions not given stay at 1 and the elements at 8 bits, so a width of 4 makes exactly
  // the four bytes copied below.
  const ImgAttr pairs[] = {{"repository", IPI_LIBRARY_MEMORY}, {"xDimension", 4}};
  ImgObject object = Ipi000b(context, nullptr, nullptr, pairs, 2);
  ImgStorage* view = imgOpenStorage(context, object, "w", 1);
  // EXPECT is used because the ASSERT macros return without a value, which a function that returns
  // an object can't do.
  EXPECT_NE(view, nullptr);
  if (view) std::memcpy(view->data, text, 4);
  imgCloseStorage(context, view);
  return object;
}

TEST_F(ContextTest, LibraryMemoryIsKeptWhileInited) {
  ImgObject object = libraryMemoryHolding(context, "abcd");
  // Opening for writing does not clear the block: while "inited" is 1, the earlier bytes are still
  // there.
  ImgStorage* view = imgOpenStorage(context, object, "w", 1);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(std::memcmp(view->data, "abcd", 4), 0);
  imgCloseStorage(context, view);
  // The width is set to the value it already has, so it is the act of setting, not a changed
  // value, that drops the data.
  ASSERT_EQ(set(object, "xDimension", 4), 0);  // clears "inited": the next view starts afresh
  view = imgOpenStorage(context, object, "r", 1);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(std::memcmp(view->data, "\0\0\0\0", 4), 0);
  imgCloseStorage(context, view);
}

TEST_F(ContextTest, FileObjectGetsATemporaryFileThatGoesWithIt) {
  const ImgAttr pairs[] = {{"xDimension", 10}, {"yDimension", 3}};
  ImgObject object = Ipi000b(context, nullptr, nullptr, pairs, 2);
  ImgStorage* view = imgOpenStorage(context, object, "w", 1);
  ASSERT_NE(view, nullptr);
  // Copied into a string because the name is needed after the object that holds it has been
  // deleted.
  const std::string name = reinterpret_cast<const char*>(get(object, "fileName"));
  char folder[512];
  ASSERT_GT(GetTempPathA(sizeof folder, folder), 0u);
  const std::string prefix = std::string(folder) + "ipi";
  // Only the folder and the "ipi" prefix are compared, since the rest of the name is made unique
  // for each file. Case is ignored, as it is in Windows paths.
  EXPECT_EQ(strncasecmp(name.c_str(), prefix.c_str(), prefix.size()), 0) << name << " in " << folder;
  EXPECT_EQ(get(object, "tmpnam"), 1);
  imgCloseStorage(context, view);  // closed at once: zero padding to the data size
  EXPECT_EQ(get(object, "inited"), 1);
  HANDLE file = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  LARGE_INTEGER size{};
  ASSERT_TRUE(GetFileSizeEx(file, &size));
  // 10 by 3 elements of one byte make 30 bytes, although nothing was written through the view.
  EXPECT_EQ(size.QuadPart, 30);
  // Must come before the deletion: this handle does not share delete access, so Windows would
  // refuse to remove the file while it is open.
  CloseHandle(file);
  ASSERT_EQ(Ipi002(context, object), 0);
  EXPECT_FALSE(fileExists(name.c_str()));

  // The file goes with its object also when a layout change cleared "inited",
  ImgObject changed = Ipi000b(context, nullptr, nullptr, pairs, 2);
  imgCloseStorage(context, imgOpenStorage(context, changed, "w", 1));
  const std::string changedName = reinterpret_cast<const char*>(get(changed, "fileName"));
  ASSERT_EQ(set(changed, "compression", 82), 0);
  ASSERT_EQ(get(changed, "inited"), 0);
  ASSERT_EQ(Ipi002(context, changed), 0);
  EXPECT_FALSE(fileExists(changedName.c_str()));

  // and when the view's open failed after the name was made.
  ImgObject failed = Ipi000b(context, nullptr, nullptr, pairs, 2);
  // Makes the next CreateFileA call fail, after the temporary name has been made and stored. The
  // failure is cleared right after the open, so that later file calls work normally.
  ZunTestFailCall("CreateFileA", 1, ERROR_ACCESS_DENIED);
  EXPECT_EQ(imgOpenStorage(context, failed, "w", 1), nullptr);
  ZunTestClearFailures();
  EXPECT_EQ(Ipi003b(context), IPI_FILE_OPEN_FAILURE);
  const std::string failedName = reinterpret_cast<const char*>(get(failed, "fileName"));
  // The file already exists at this point even though the view could not be opened, so deleting
  // the object still has something to clean up.
  EXPECT_TRUE(fileExists(failedName.c_str()));
  EXPECT_EQ(get(failed, "inited"), 0);
  ASSERT_EQ(Ipi002(context, failed), 0);
  EXPECT_FALSE(fileExists(failedName.c_str()));
}

TEST_F(ContextTest, NamedFileIsNeverDeleted) {
  TempFolder folder;
  const std::string path = folder.file("named.raw");
  const ImgAttr pairs[] = {{"xDimension", 4}, {"fileName", address(path.c_str())}};
  ImgObject object = Ipi000b(context, nullptr, nullptr, pairs, 2);
  // Nothing is written through the view; the close fills the file with zeros up to the data size,
  // here 4 bytes.
  imgCloseStorage(context, imgOpenStorage(context, object, "w", 1));
  EXPECT_EQ(readFile(path), std::string(4, '\0'));
  ASSERT_EQ(Ipi002(context, object), 0);
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(ContextTest, ChildOfALibraryMemoryParentWritesItsOwnBlock) {
  ImgObject parent = libraryMemoryHolding(context, "keep");
  // The child inherits the library-memory repository but no block, so its first view has to
  // allocate one. If it shared the parent's, the copy below would overwrite "keep".
  ImgObject child = Ipi000b(context, nullptr, parent, nullptr, 0);
  ImgStorage* view = imgOpenStorage(context, child, "w", 1);
  ASSERT_NE(view, nullptr);
  std::memcpy(view->data, "lose", 4);
  imgCloseStorage(context, view);
  const auto* parentData = reinterpret_cast<const char*>(get(parent, "workSpace"));
  EXPECT_EQ(std::string(parentData, 4), "keep");
  EXPECT_NE(get(child, "workSpaceHandle"), get(parent, "workSpaceHandle"));
  // Closing the context frees each block once (the sanitizer run checks it).
}

}  // namespace
