// Contexts, the sticky last error, the error log and the context attributes.
#include <cerrno>
#include <cstring>
#include <vector>

#include "steps_in_child.h"
#include "test_support.h"
#include "w32base/errors.h"
#include "w32base/testapi.h"

namespace {

using ipi_test::ContextTest;
using ipi_test::readFile;
using ipi_test::TempFolder;

// Pairs a context attribute's name with the value a newly opened context must hold. The tests in
// this file open contexts with and without a log, then check these defaults, the rule that an
// error stays until another replaces it, the refusal of calls on a closed context, recovery from
// failed allocations and the exact text written to the log or to standard error.
struct Default {
  const char* name;
  std::int32_t value;
};

// The order of the rows matters as much as the values: row i is compared with the i-th 32-bit word
// of the record, so a field added or moved there needs the same change here.
const Default kDefaults[] = {
    {"booleanPrecision", 1},
    {"nonnegativeIntegerPrecision", 8},
    {"signedIntegerPrecision", 16},
    {"realArithmeticPrecision", 32},
    {"complexArithmeticPrecision", 64},
    {"boundaryCondition", 231},
    {"colourQuantization", 211},
    {"comformanceProfile", 86},
    {"errorDiffusion", 85},
    {"errorReportingState", 0},
    {"indexAssignmentState", 0},
    {"interpolation", 191},
    {"matchPointState", 0},
    {"morphologicalOperation", 0},
    {"operationalState", 155},
    {"realArithmeticImplementation", 161},
    {"roiState", 0},
    {"synchronicityState", 1},
    {"thresholdRamp", 42},
    {"byteBoundary", 0},
    {"progressive", 0},
    {"interlacePass", 1},
    {"debugState", 0},
    {"xDimensionLimit", 2147483647},
    {"yDimensionLimit", 2147483647},
    {"zDimensionLimit", 2147483647},
    {"tDimensionLimit", 2147483647},
    {"bDimensionLimit", 2147483647},
};

TEST_F(ContextTest, FreshContextHoldsTheDefaultsInTheirOrder) {
  // -7 is none of the defaults, so a word that Ipi007 fails to fill is noticed. The vector has its
  // full size from the start, which keeps the addresses put into the pairs valid.
  std::vector<std::int32_t> values(std::size(kDefaults), -7);
  std::vector<ImgAttr> pairs;
  for (std::size_t i = 0; i < std::size(kDefaults); ++i) {
    pairs.push_back({kDefaults[i].name, address(&values[i])});
  }
  ASSERT_EQ(Ipi007(context, pairs.data(), static_cast<int>(pairs.size())), 0);
  // Walks the record as an array from its first field, which works only while the fields are
  // adjacent 32-bit words without gaps.
  const std::int32_t* record = &context->attributes.booleanPrecision;
  for (std::size_t i = 0; i < std::size(kDefaults); ++i) {
    EXPECT_EQ(values[i], kDefaults[i].value) << kDefaults[i].name;
    EXPECT_EQ(Ipi007a(context, kDefaults[i].name), kDefaults[i].value) << kDefaults[i].name;
    EXPECT_EQ(record[i], kDefaults[i].value) << kDefaults[i].name << " is not at its place in the record";
  }
  EXPECT_EQ(context->magic, IPI_CONTEXT_MAGIC);
  EXPECT_EQ(Ipi003b(context), 0);
}

TEST_F(ContextTest, UnknownNameStopsTheArrayWith18) {
  // Names compare case-sensitively, so "RoiState" is unknown. Pairs before it stay applied and
  // pairs after it are not reached; object attributes differ, as there an unknown name is skipped
  // without an error.
  const ImgAttr pairs[] = {{"roiState", 1}, {"RoiState", 1}, {"matchPointState", 1}};
  EXPECT_EQ(Ipi008(context, pairs, 3), IPI_OUT_OF_RANGE);
  EXPECT_EQ(Ipi003b(context), IPI_OUT_OF_RANGE);
  EXPECT_EQ(Ipi007a(context, "roiState"), 1);
  EXPECT_EQ(Ipi007a(context, "matchPointState"), 0);

  std::int32_t before = -1, after = -1;
  // A null name ends the reading in the same way: before receives 191, after keeps its -1.
  const ImgAttr reads[] = {{"interpolation", address(&before)}, {nullptr, 0}, {"thresholdRamp", address(&after)}};
  EXPECT_EQ(Ipi007(context, reads, 3), IPI_OUT_OF_RANGE);
  EXPECT_EQ(before, 191);
  EXPECT_EQ(after, -1);
  // An earlier error doesn't block later calls, which still return their own result.
  EXPECT_EQ(Ipi008a(context, "interlacePass", 7), 0);
  EXPECT_EQ(Ipi007a(context, "interlacePass"), 7);
}

TEST_F(ContextTest, LastErrorIsStickyAndNullHandlesGive24) {
  EXPECT_EQ(Ipi003b(context), 0);
  // 77 is not the handle of any object, so the call fails and leaves an error behind.
  EXPECT_EQ(Ipi002(context, reinterpret_cast<ImgObject>(77)), IPI_INVALID_INSTANCE);
  ImgObject image = Ipi000b(context, nullptr, nullptr, nullptr, 0);
  ASSERT_NE(image, nullptr);
  // A successful call returns 0 but doesn't clear the last error, so the invalid instance is still
  // reported afterwards.
  EXPECT_EQ(Ipi006a(context, image, "xDimension", 5), 0);
  EXPECT_EQ(Ipi003b(context), IPI_INVALID_INSTANCE);
  EXPECT_EQ(Ipi003b(nullptr), IPI_INVALID_HANDLE);
  EXPECT_EQ(Ipi001(nullptr), IPI_INVALID_HANDLE);
}

TEST(Contexts, EmptyNameMeansNoLogAndNoReporting) {
  // An empty name is treated like a null one: no log file name is kept and reporting stays off. A
  // real name turns reporting on, as the log tests below show.
  ImgContext context = Ipi004("");
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->logFileName, nullptr);
  EXPECT_EQ(Ipi007a(context, "errorReportingState"), 0);
  EXPECT_EQ(Ipi001(context), 0);
}

TEST(Contexts, ClosedStateAnswers24EverywhereAndRecordsNothing) {
  ImgContext context = Ipi004(nullptr);
  ASSERT_NE(context, nullptr);
  ImgObject image = Ipi000b(context, "a", nullptr, nullptr, 0);
  ASSERT_NE(image, nullptr);
  // The write that closes the context still succeeds, because the state is checked on entry, while
  // it is open.
  ASSERT_EQ(Ipi008a(context, "operationalState", IPI_STATE_CLOSED_CODE), 0);
  std::intptr_t word = 0;
  std::int32_t small = 0;
  // Object attributes are read into pointer-wide words and context attributes into 32-bit ones,
  // hence the two targets of different size.
  const ImgAttr get{"xDimension", reinterpret_cast<std::intptr_t>(&word)};
  const ImgAttr getContext{"roiState", reinterpret_cast<std::intptr_t>(&small)};
  EXPECT_EQ(Ipi003b(context), IPI_INVALID_HANDLE);
  EXPECT_EQ(Ipi005(context, image, &get, 1), IPI_INVALID_HANDLE);
  EXPECT_EQ(Ipi006a(context, image, "xDimension", 3), IPI_INVALID_HANDLE);
  EXPECT_EQ(Ipi007(context, &getContext, 1), IPI_INVALID_HANDLE);
  // The state can't be opened again through the API, since this call is itself refused by the
  // closed state.
  EXPECT_EQ(Ipi008a(context, "operationalState", IPI_STATE_OPEN_CODE), IPI_INVALID_HANDLE);
  EXPECT_EQ(Ipi000b(context, nullptr, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(Ipi097(context, image), nullptr);
  EXPECT_EQ(Ipi098(context, image), nullptr);
  EXPECT_EQ(Ipi099(context, nullptr, "a"), nullptr);
  EXPECT_EQ(Ipi002(context, image), IPI_INVALID_HANDLE);
  EXPECT_EQ(Ipi001(context), IPI_INVALID_HANDLE);
  // The field is read directly, as Ipi003b would answer with the invalid handle instead of the
  // recorded value.
  EXPECT_EQ(context->lastError, 0) << "an invalid context records nothing";
  // The record is the caller's to look at; opening it again lets it close.
  context->attributes.operationalState = IPI_STATE_OPEN_CODE;
  // The image can still be read, so the refused Ipi002 and Ipi001 above released nothing.
  EXPECT_EQ(Ipi005(context, image, &get, 1), 0);
  EXPECT_EQ(Ipi001(context), 0);
}

TEST(Contexts, InjectedHeapFailureInOpenGivesNull) {
  TempFolder folder;
  const std::string log = folder.file("ipi.log");
  for (int k = 1; k <= 3; ++k) {  // the record, the work-space table, the log file name
    ZunTestFailCall("HeapAlloc", k, ERROR_NOT_ENOUGH_MEMORY);
    // A failure at any of the three allocations must give null, never a context that lacks its
    // table or its log name.
    EXPECT_EQ(Ipi004(log.c_str()), nullptr) << k;
    ZunTestClearFailures();
  }
  ImgContext context = Ipi004(log.c_str());
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(Ipi001(context), 0);
}

TEST_F(ContextTest, InjectedHeapFailureInCreateGivesNullWithMinusOne) {
  // The record, the copy of the name, the first table of object ids.
  for (int k = 1; k <= 3; ++k) {
    // Each round needs a new context: once the table of object ids exists, a creation has no third
    // allocation to fail. The failure is armed after the opening, so that the allocations of
    // Ipi004 are not counted.
    ImgContext fresh = Ipi004(nullptr);
    ASSERT_NE(fresh, nullptr);
    ZunTestFailCall("HeapAlloc", k, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(Ipi000b(fresh, "image", nullptr, nullptr, 0), nullptr) << k;
    ZunTestClearFailures();
    EXPECT_EQ(Ipi003b(fresh), IPI_SYSTEM_ERROR) << k;
    ImgObject image = Ipi000b(fresh, "image", nullptr, nullptr, 0);
    ASSERT_NE(image, nullptr) << k;
    // The lookup by name finds the second image, so the failed attempt has left no entry under the
    // same name.
    EXPECT_EQ(Ipi099(fresh, nullptr, "image"), image);
    EXPECT_EQ(Ipi001(fresh), 0);
  }
}

class ErrorLogTest : public testing::Test {
 protected:
  TempFolder folder;
  // Must stay below folder: members are initialised in the order of their declaration, and this
  // one uses the folder's path.
  std::string log = folder.file("errors.log");
};

TEST_F(ErrorLogTest, EveryCodeWritesItsText) {
  // The position of a text is its error code, for example 9 for "Invalid instance", 18 for "Out of
  // range" and 24 for "Invalid handle".
  const char* texts[] = {"No error",
                         "Closure failure",
                         "Division by zero",
                         "Exceed implementation",
                         "Illegal data type conversion",
                         "Incorrect data type",
                         "Incorrect object class",
                         "Initialization failure",
                         "Insufficient size",
                         "Invalid instance",
                         "Mismatch data type",
                         "Mismatch object class",
                         "Non-permissible option",
                         "Not integer multiples of the block",
                         "Not a positive integer",
                         "Not a positive even integer",
                         "Not a positive odd integer",
                         "Not a power of two",
                         "Out of range",
                         "Semantical error within data stream",
                         "State is CLOSED when OPEN is expected",
                         "State is OPEN when CLOSED is expected",
                         "Syntactical error within data stream",
                         "Upper bound is smaller than lower bound",
                         "Invalid handle",
                         "File Open Failure",
                         "File Not Found"};
  ImgContext context = Ipi004(log.c_str());
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(Ipi007a(context, "errorReportingState"), 1);
  std::string expected;
  for (int code = 0; code < 27; ++code) {
    // Every report replaces the last error, even code 0, which is also written as "No error". Only
    // successful calls leave it alone.
    imgReportError(context, code);
    EXPECT_EQ(Ipi003b(context), code);
    expected += std::string("ipi: ") + texts[code] + "\n";
  }
  imgReportError(context, 27);  // no text: recorded, not written
  // A code without a text still replaces the last error; the file comparison at the end shows that
  // neither of these two calls added a line.
  imgReportError(context, -2);
  EXPECT_EQ(Ipi003b(context), -2);
  EXPECT_EQ(Ipi001(context), 0);
  EXPECT_EQ(readFile(log), expected);
}

TEST_F(ErrorLogTest, TwoFailuresAreAppendedAfterExistingContent) {
  // The temporary stream closes at the end of the statement, so the line is in the file before the
  // context writes to it.
  std::ofstream(log) << "earlier line\n";
  ImgContext context = Ipi004(log.c_str());
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(Ipi008a(context, "noSuchAttribute", 1), IPI_OUT_OF_RANGE);
  EXPECT_EQ(Ipi097(context, reinterpret_cast<ImgObject>(4)), nullptr);
  // Read while the context is still open: each report has to be in the file when the call returns,
  // not only after Ipi001.
  EXPECT_EQ(readFile(log), "earlier line\nipi: Out of range\nipi: Invalid instance\n");
  EXPECT_EQ(Ipi001(context), 0);
}

TEST_F(ErrorLogTest, SystemErrorWritesTheTextOfErrno) {
  ImgContext context = Ipi004(log.c_str());
  ASSERT_NE(context, nullptr);
  // Set directly before the report, because any call in between could change errno. For the system
  // error the text comes from strerror and not from the table of codes.
  errno = ENOSPC;
  imgReportError(context, IPI_SYSTEM_ERROR);
  EXPECT_EQ(readFile(log), std::string("ipi: ") + std::strerror(ENOSPC) + "\n");
  EXPECT_EQ(Ipi001(context), 0);
}

TEST_F(ErrorLogTest, UnwritableLogStillRecordsTheError) {
  const std::string missing = folder.file("no/such/folder/errors.log");
  // Opening doesn't fail on a path that can't be written. A later report loses its text but still
  // records its code.
  ImgContext context = Ipi004(missing.c_str());
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(Ipi008a(context, "noSuchAttribute", 1), IPI_OUT_OF_RANGE);
  EXPECT_EQ(Ipi003b(context), IPI_OUT_OF_RANGE);
  EXPECT_EQ(Ipi001(context), 0);
}

// The layer takes the standard error handle once a process (from the
// descriptor the capture has put there): a child process of its own shows
// the report, so that the test passes again.
TEST_F(ContextTest, ReportingWithoutLogFileWritesToStandardError) {
  // In this style the child process starts the test program anew and runs this test from its
  // beginning, so SetUp gives it a fresh context.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(zun_test::stepsInChild([&] {
                testing::internal::CaptureStderr();
                // The same kind of failure is provoked with reporting off and then on, each under
                // its own capture, so that the two outputs can't mix.
                EXPECT_EQ(Ipi008a(context, "noSuchAttribute", 1), IPI_OUT_OF_RANGE);
                const std::string off = testing::internal::GetCapturedStderr();
                ASSERT_EQ(Ipi008a(context, "errorReportingState", 1), 0);
                testing::internal::CaptureStderr();
                EXPECT_EQ(Ipi002(context, reinterpret_cast<ImgObject>(99)), IPI_INVALID_INSTANCE);
                const std::string on = testing::internal::GetCapturedStderr();
                EXPECT_EQ(off, "") << "reporting is off";
                EXPECT_EQ(on, "ipi: Invalid instance\n");
                // The name "stderr" must not be taken as a path, which would leave a file of that
                // name in the working directory.
                EXPECT_FALSE(std::filesystem::exists("stderr"));
              })),
              testing::ExitedWithCode(0), "");
}

}  // namespace
