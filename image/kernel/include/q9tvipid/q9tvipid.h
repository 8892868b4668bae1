// The image library q9tvipid: images and their companion arrays kept as typed
// objects inside contexts, with attributes set and read by name.
//
// Every call but Ipi004 takes the context first. A call that returns an int
// returns 0 or an error code; one that returns a handle or a value returns
// null or 0 on failure, and the caller reads the code with Ipi003b. The code
// of the last failure stays recorded in the context until the next failure.
// An invalid context is answered with IPI_INVALID_HANDLE (24), an object that
// is not a live object of the context with IPI_INVALID_INSTANCE (9).
//
// Handles on LP64 (see docs/image-library.md): a context is the address of
// its record; an object is a pointer-sized value whose number is the
// object's 32-bit id, so that a stale handle is recognised without touching
// freed memory; a class is the address of a static class record.
#pragma once

#include <cstdint>

#include "w32base/module_abi.h"
#include "w32base/types.h"

extern "C" {

// ---- error codes ------------------------------------------------------------
enum : int {
  IPI_SYSTEM_ERROR = -1,  // memory exhausted or a file operation failed
  IPI_NO_ERROR = 0,
  IPI_CLOSURE_FAILURE = 1,
  IPI_DIVISION_BY_ZERO = 2,
  IPI_EXCEED_IMPLEMENTATION = 3,
  IPI_ILLEGAL_CONVERSION = 4,
  IPI_INCORRECT_DATA_TYPE = 5,
  IPI_INCORRECT_CLASS = 6,
  IPI_INITIALIZATION_FAILURE = 7,
  IPI_INSUFFICIENT_SIZE = 8,
  IPI_INVALID_INSTANCE = 9,
  IPI_MISMATCH_DATA_TYPE = 10,
  IPI_MISMATCH_CLASS = 11,
  IPI_NON_PERMISSIBLE_OPTION = 12,
  IPI_NOT_BLOCK_MULTIPLE = 13,
  IPI_NOT_POSITIVE = 14,
  IPI_NOT_POSITIVE_EVEN = 15,
  IPI_NOT_POSITIVE_ODD = 16,
  IPI_NOT_POWER_OF_TWO = 17,
  IPI_OUT_OF_RANGE = 18,
  IPI_SEMANTIC_ERROR = 19,
  IPI_STATE_CLOSED = 20,
  IPI_STATE_OPEN = 21,
  IPI_SYNTAX_ERROR = 22,
  IPI_BOUNDS_REVERSED = 23,
  IPI_INVALID_HANDLE = 24,
  IPI_FILE_OPEN_FAILURE = 25,
  IPI_FILE_NOT_FOUND = 26,
};

// ---- codes of the shared code space -------------------------------------------
typedef std::int32_t ImgDataType;
enum : ImgDataType {
  IPI_BOOLEAN = 18,       // 1 bit, packed
  IPI_NONNEGATIVE = 153,  // 8 bits unsigned
  IPI_SIGNED = 174,       // 16 bits signed
  IPI_REAL = 161,         // 32-bit IEEE float
  IPI_COMPLEX = 35,
  IPI_INTEGER32 = 175,  // counts, object ids
};

typedef std::int32_t ImgRepository;
enum : ImgRepository {
  IPI_CALLER_MEMORY = 9,
  IPI_FILE = 83,
  IPI_LIBRARY_MEMORY = 223,
};

enum : std::int32_t {
  IPI_MSB_FIRST = 150,  // bit and byte orders
  IPI_LSB_FIRST = 135,
  IPI_STATE_OPEN_CODE = 155,  // "operationalState"
  IPI_STATE_CLOSED_CODE = 31,
};

inline constexpr std::uint32_t IPI_CONTEXT_MAGIC = 0x49504900u;  // 00 'I' 'P' 'I' in memory
inline constexpr std::uint32_t IPI_WORKSPACE_SLOTS = 16384;

// ---- handles ------------------------------------------------------------------
struct ImgContextRecord;
struct ImgObjectRecord;  // the library's own; callers hold ids
typedef ImgContextRecord* ImgContext;
typedef struct ImgObjectId_* ImgObject;  // the number is the object's 32-bit id
typedef const struct ImgClassRecord* ImgClass;

// One name and value pair. Setting: the value itself (an integer, or an
// address for attributes that name memory, text, objects or tables).
// Getting: the address of the word that receives the value, a std::intptr_t
// for object attributes (Ipi005) and a std::int32_t for context attributes
// (Ipi007).
struct ImgAttr {
  const char* name;
  std::intptr_t value;
};

// A number passed by value with its data type: value.real when dataType is
// IPI_REAL, value.integer for any other code.
struct ImgTypedValue {
  ImgDataType dataType;
  union {
    double real;
    std::int32_t integer;
  } value;
};

// The 39 attributes of an object, in their documented order. Words that hold
// addresses or handles are pointer-sized; "lut" and "roi" hold object ids.
struct ImgAttributes {
  void* applicationAddressSpace;  // 1: caller memory (repository 9)
  std::int32_t bitOrder;
  std::int32_t byteOrder;
  std::int32_t colourSpace;
  std::int32_t compression;  // 5, alias "compressionMethod"
  std::int32_t k;
  std::int32_t eolState;  // alias "predictor"
  std::int32_t dataPrecision;
  ImgDataType dataType;
  std::int32_t fileFormat;  // 10
  char* fileName;           // 11: the object's own copy
  std::int32_t jIndexAssignment;
  std::int32_t kIndexAssignment;
  std::int32_t lIndexAssignment;
  std::int32_t mIndexAssignment;
  std::int32_t nIndexAssignment;
  ImgRepository repository;  // 17
  std::uint32_t lut;         // 18: id of a "LookupTable" object, 0 for none
  std::uint32_t roi;         // 19: id of a "ROI" object, 0 for none
  std::int32_t samplingFactor;
  std::int32_t scaleFactor;  // 21, alias "quarityFactor"
  std::int32_t size;
  std::int32_t xDimension;  // 23, alias "entries"
  std::int32_t yDimension;
  std::int32_t zDimension;
  std::int32_t tDimension;
  std::int32_t bDimension;
  std::int32_t xMatchPoint;  // 28
  std::int32_t yMatchPoint;
  std::int32_t zMatchPoint;
  std::int32_t tMatchPoint;
  std::int32_t bMatchPoint;
  void* workSpace;                       // 33: library memory (repository 223)
  std::intptr_t applAddressSpaceHandle;  // 34: kept for the caller
  HGLOBAL workSpaceHandle;               // 35: the library memory block
  std::int32_t pixelInterpretation;
  std::int32_t widthByteBoundary;
  std::int32_t compressionLevel;
  std::int32_t filter;  // 39
};

// A class: its name first, then the defaults of its objects' attributes.
struct ImgClassRecord {
  const char* className;
  ImgAttributes defaults;
};

// The 28 implementation and state attributes of a context, in order.
struct ImgContextAttributes {
  std::int32_t booleanPrecision;
  std::int32_t nonnegativeIntegerPrecision;
  std::int32_t signedIntegerPrecision;
  std::int32_t realArithmeticPrecision;
  std::int32_t complexArithmeticPrecision;
  std::int32_t boundaryCondition;
  std::int32_t colourQuantization;
  std::int32_t comformanceProfile;
  std::int32_t errorDiffusion;
  std::int32_t errorReportingState;
  std::int32_t indexAssignmentState;
  std::int32_t interpolation;
  std::int32_t matchPointState;
  std::int32_t morphologicalOperation;
  std::int32_t operationalState;
  std::int32_t realArithmeticImplementation;
  std::int32_t roiState;
  std::int32_t synchronicityState;
  std::int32_t thresholdRamp;
  std::int32_t byteBoundary;
  std::int32_t progressive;
  std::int32_t interlacePass;
  std::int32_t debugState;
  std::int32_t xDimensionLimit;
  std::int32_t yDimensionLimit;
  std::int32_t zDimensionLimit;
  std::int32_t tDimensionLimit;
  std::int32_t bDimensionLimit;
};

// A context, allocated by Ipi004 and owned by the caller until Ipi001. The
// fields up to the work-space table are the documented record; the table of
// object ids follows them.
struct ImgContextRecord {
  std::uint32_t magic;     // IPI_CONTEXT_MAGIC while open
  std::int32_t lastError;  // sticky: changed only by a reported error
  char* logFileName;       // owned, or null
  ImgObjectRecord* firstObject;
  ImgContextAttributes attributes;
  void** workSpaceTable;  // IPI_WORKSPACE_SLOTS slots, each null or a block
  std::uint32_t workSpaceSlots;
  ImgObjectRecord** idSlots;  // open addressing by id, a power of two long
  std::uint32_t idCapacity;
  std::uint32_t idCount;
};

// ---- contexts and errors --------------------------------------------------------
ZUN_EXPORT ImgContext Ipi004(const char* logFileName);
ZUN_EXPORT int Ipi001(ImgContext context);
ZUN_EXPORT int Ipi003b(ImgContext context);

// ---- context attributes -----------------------------------------------------------
ZUN_EXPORT int Ipi007(ImgContext context, const ImgAttr* attributes, int count);
ZUN_EXPORT std::int32_t Ipi007a(ImgContext context, const char* name);
ZUN_EXPORT int Ipi008(ImgContext context, const ImgAttr* attributes, int count);
ZUN_EXPORT int Ipi008a(ImgContext context, const char* name, std::int32_t value);

// ---- objects and classes ------------------------------------------------------------
ZUN_EXPORT ImgObject Ipi000(ImgContext context, const char* name, ImgClass objectClass, ImgObject parent,
                            const ImgAttr* attributes, int count);
ZUN_EXPORT ImgObject Ipi000a(ImgContext context, const char* name, ImgObject parent, const ImgAttr* attributes,
                             int count);  // "ColourImage"
ZUN_EXPORT ImgObject Ipi000b(ImgContext context, const char* name, ImgObject parent, const ImgAttr* attributes,
                             int count);  // "GenericImage"
ZUN_EXPORT ImgObject Ipi000c(ImgContext context, const char* name, ImgObject parent, const ImgAttr* attributes,
                             int count);  // "MonochromeImage"
ZUN_EXPORT ImgObject Ipi000d(ImgContext context, const char* name, ImgObject parent, const ImgAttr* attributes,
                             int count);  // "Histogram"
ZUN_EXPORT ImgObject Ipi000e(ImgContext context, const char* name, ImgObject parent, const ImgAttr* attributes,
                             int count);  // "LookupTable"
ZUN_EXPORT ImgObject Ipi000f(ImgContext context, const char* name, ImgObject parent, const ImgAttr* attributes,
                             int count);  // "Matrix"
ZUN_EXPORT ImgObject Ipi000g(ImgContext context, const char* name, ImgObject parent, const ImgAttr* attributes,
                             int count);  // "DitherArray"
ZUN_EXPORT ImgObject Ipi000h(ImgContext context, const char* name, ImgObject parent, const ImgAttr* attributes,
                             int count);  // "ImpulseResponseArray"
ZUN_EXPORT ImgObject Ipi000i(ImgContext context, const char* name, ImgObject parent, const ImgAttr* attributes,
                             int count);  // "MaskArray"
ZUN_EXPORT ImgObject Ipi000j(ImgContext context, const char* name, ImgObject parent, const ImgAttr* attributes,
                             int count);  // "ROI"
ZUN_EXPORT ImgObject Ipi000k(ImgContext context, const char* name, ImgObject parent, const ImgAttr* attributes,
                             int count);  // "PowerSpectrumArray"
ZUN_EXPORT ImgObject Ipi000l(ImgContext context, const char* name, ImgObject parent, const ImgAttr* attributes,
                             int count);  // "TransferFunctionArray"
ZUN_EXPORT ImgObject Ipi000m(ImgContext context, const char* name, ImgObject parent, const ImgAttr* attributes,
                             int count);  // "WindowFunctionArray"
ZUN_EXPORT ImgObject Ipi000n(ImgContext context, const char* name, ImgObject parent, const ImgAttr* attributes,
                             int count);  // "Tuple"
ZUN_EXPORT ImgObject Ipi000z(ImgContext context, const char* name, ImgObject parent, const ImgAttr* attributes,
                             int count);  // "CompositeIDArray"
ZUN_EXPORT int Ipi002(ImgContext context, ImgObject object);
ZUN_EXPORT ImgClass Ipi097(ImgContext context, ImgObject object);
ZUN_EXPORT ImgObject Ipi098(ImgContext context, ImgObject object);
ZUN_EXPORT ImgObject Ipi099(ImgContext context, ImgObject start, const char* name);

// ---- composite arrays ----------------------------------------------------------------
// The object id stored at index of a "CompositeIDArray", or null.
ZUN_EXPORT ImgObject Ipi010(ImgContext context, ImgObject composite, std::int32_t index);
// Stores member at index; 0 or an error code.
ZUN_EXPORT int Ipi011(ImgContext context, ImgObject member, ImgObject composite, std::int32_t index);

// ---- tuples ----------------------------------------------------------------------------
// A new "Tuple" of count entries of dataType, filled from values.
ZUN_EXPORT ImgObject Ipi000o(ImgContext context, const void* values, std::int32_t count, ImgDataType dataType);
// A five-entry 32-bit tuple of the five values.
ZUN_EXPORT ImgObject Ipi000p(ImgContext context, std::int32_t first, std::int32_t second, std::int32_t third,
                             std::int32_t fourth, std::int32_t fifth);
// A 32-bit tuple of count (at most 4) values.
ZUN_EXPORT ImgObject Ipi000p2(ImgContext context, const std::int32_t* values, std::int32_t count);
// The first five 32-bit entries of a tuple (null targets are skipped).
ZUN_EXPORT int Ipi000q(ImgContext context, ImgObject tuple, std::int32_t* r1, std::int32_t* r2, std::int32_t* r3,
                       std::int32_t* r4, std::int32_t* r5);
// The first count (at most 4) 32-bit entries of a tuple.
ZUN_EXPORT int Ipi000q2(ImgContext context, ImgObject tuple, std::int32_t* values, std::int32_t count);

// ---- data copies ---------------------------------------------------------------------------
// Copies the source's data into the destination, converting element by
// element, over the common part of the two placed by their match points.
ZUN_EXPORT int Ipi601(ImgContext context, ImgObject source, ImgObject destination);
// Ipi601 with the destination's (Ipi600) or the source's (Ipi603) z, t and b
// match points at the plane z, t, b; every match point and the context's
// "matchPointState" are restored afterwards.
ZUN_EXPORT int Ipi600(ImgContext context, ImgObject source, ImgObject destination, std::int32_t z, std::int32_t t,
                      std::int32_t b);
ZUN_EXPORT int Ipi603(ImgContext context, ImgObject source, ImgObject destination, std::int32_t z, std::int32_t t,
                      std::int32_t b);
// Copies an object's data to the caller's memory at address, or from it into
// an object, in the library's layout; attributes adjust the description of
// that memory.
ZUN_EXPORT int Ipi605(ImgContext context, ImgObject object, void* address, const ImgAttr* attributes, int count);
ZUN_EXPORT int Ipi609(ImgContext context, const void* address, ImgObject object, const ImgAttr* attributes, int count);

// ---- object attributes ----------------------------------------------------------------
ZUN_EXPORT int Ipi005(ImgContext context, ImgObject object, const ImgAttr* attributes, int count);
ZUN_EXPORT std::intptr_t Ipi005a(ImgContext context, ImgObject object, const char* name);
ZUN_EXPORT int Ipi006(ImgContext context, ImgObject object, const ImgAttr* attributes, int count);
ZUN_EXPORT int Ipi006a(ImgContext context, ImgObject object, const char* name, std::intptr_t value);
}

// ---- operators --------------------------------------------------------------------------
// The complement of a boolean or 8-bit source into the destination (both of
// one type), element by element over their common part.
ZUN_EXPORT int Ipi130(ImgContext context, ImgObject source, ImgObject destination);
// An 8-bit source through the first 256 entries of table (8-bit into an
// 8-bit destination, 16-bit into a 16-bit one).
ZUN_EXPORT int Ipi120(ImgContext context, ImgObject source, ImgObject destination, ImgObject table);
// Quarter turns, the half turn and the four mirrors (type 1, 117, 208, 2, 3,
// 213 or 132) of the source into the destination, which the caller sizes.
ZUN_EXPORT int Ipi108(ImgContext context, ImgObject source, ImgObject destination, std::int32_t type);

// The smallest and largest element of an 8-bit, 16-bit or real source, over
// the whole image (mode 84) or per band (87), per (band, t) volume (206), per
// plane (210) or per line (154), written as consecutive elements of minimum
// and maximum (of the source's type, at least one element per pair wide).
// Another mode does nothing and answers 0.
ZUN_EXPORT int Ipi101(ImgContext context, ImgObject source, ImgObject minimum, ImgObject maximum,
                      std::int32_t mode);
// Bands 0 to 2 converted by the matrix of the source's and the destination's
// "colourSpace" (8 to 8, 8 to 16 or 16 to 8 bits; the low bits of each
// rounded sum are kept).
ZUN_EXPORT int Ipi102(ImgContext context, ImgObject source, ImgObject destination);
// RGB to and from CMY (214, 32) and CMYK (214, 33; fraction is the share of
// the grey component that becomes black), 8-bit bands.
ZUN_EXPORT int Ipi103(ImgContext context, ImgObject source, ImgObject destination, double fraction);
// RGB (214, 8 or 16 bits) to and from intensity, hue and chroma (103, reals).
ZUN_EXPORT int Ipi104(ImgContext context, ImgObject source, ImgObject destination);
// The luminance of bands 0 to 2 of an 8-bit RGB source (its "colourSpace"
// 118 to 122 chooses the weights) into band 0 of the destination.
ZUN_EXPORT int Ipi105(ImgContext context, ImgObject source, ImgObject destination);
// A boolean or 8-bit index image through the three components of palette
// (component k from element k * its xDimension) into three 8-bit bands. An
// 8-bit destination first takes the context's precision.
ZUN_EXPORT int Ipi105a(ImgContext context, ImgObject source, ImgObject destination, ImgObject palette);
// Two images combined element by element by an operation code (8-bit:
// 5, 7, 8, 47, 126, 127, 128, 130, 131, 141, 146, 151, 185, 190; boolean:
// 126, 127, 128, 130, 131, most significant bit first). Other codes and
// division by zero leave the elements as they are.
ZUN_EXPORT int Ipi106(ImgContext context, ImgObject first, ImgObject second, ImgObject destination,
                      std::int32_t code);
// The blend (s1 w1 + s2 w2 + 128) >> 8 of two 8-bit images, w1 = 256 weight
// and w2 = 256 (1 - weight) truncated.
ZUN_EXPORT int Ipi132(ImgContext context, ImgObject first, ImgObject second, ImgObject destination, double weight);
// 8-bit values from 128 up folded back: 255 - s.
ZUN_EXPORT int Ipi135(ImgContext context, ImgObject source, ImgObject destination);
// Hue turned by degrees, saturation and intensity changed by percentages, of
// a three-band 8-bit colour image.
ZUN_EXPORT int Ipi136(ImgContext context, ImgObject source, ImgObject destination, std::int32_t hueDegrees,
                      std::int32_t saturationPercent, std::int32_t intensityPercent);
// An 8-bit image filtered by a kernel of odd extents up to 15 (16-bit
// weights divided by its "scaleFactor", or real weights), laid over the
// image unmirrored; borders by the context's "boundaryCondition".
ZUN_EXPORT int Ipi107(ImgContext context, ImgObject source, ImgObject destination, ImgObject kernel);
// trunc(S u + F v + w) of the source S and its filtered image F, clamped.
ZUN_EXPORT int Ipi200(ImgContext context, ImgObject source, ImgObject destination, ImgObject kernel, double u,
                      double v, double w);
// The magnitude of the pair filtered by two kernels: |P| + |Q| (mode 137)
// or trunc(sqrt(P^2 + Q^2)) (182), clamped.
ZUN_EXPORT int Ipi203(ImgContext context, ImgObject source, ImgObject destination, ImgObject first, ImgObject second,
                      std::int32_t mode);
// The n-th smallest (from 1) of the source elements that the nonzero bytes
// of an 8-bit mask of odd extents up to 15 select around each element.
ZUN_EXPORT int Ipi202(ImgContext context, ImgObject source, ImgObject destination, ImgObject mask, std::int32_t n);
// Ipi202 with n = (the mask's "scaleFactor" + 1) / 2: the median.
ZUN_EXPORT int Ipi201(ImgContext context, ImgObject source, ImgObject destination, ImgObject mask);
// A region of the source (origin and size tuples of five entries; null:
// origin 0, size the object's extents; a size entry 0: the extent) mapped
// onto a region of the destination by the context's "interpolation":
// nearest 191, bilinear 192, cubic B-spline 194, cubic convolution 195,
// area average 272 (8-bit only). Boolean images are thresholded.
ZUN_EXPORT int Ipi112(ImgContext context, ImgObject source, ImgObject destination, ImgObject sourceOrigin,
                      ImgObject sourceSize, ImgObject destinationOrigin, ImgObject destinationSize);
// Ipi112 onto the whole destination.
ZUN_EXPORT int Ipi109(ImgContext context, ImgObject source, ImgObject destination, ImgObject sourceOrigin,
                      ImgObject sourceSize);
// Ipi112 of the whole source onto the whole destination.
ZUN_EXPORT int Ipi110(ImgContext context, ImgObject source, ImgObject destination);
// Each destination element (x, y) from the source at X = sum A[k] m_k(x, y),
// Y = sum B[k] m_k(x, y), the monomials 1, x, y, x^2, xy, y^2, x^3, x^2 y,
// x y^2, y^3, x^3 y, x^2 y^2, x y^3, x^2 y^3, x^3 y^2, x^3 y^3; nearest (191)
// or bilinear (192) by the context's "interpolation". Elements whose
// position falls outside the source keep their values.
ZUN_EXPORT int Ipi115(ImgContext context, ImgObject source, ImgObject destination, const double* A, const double* B);
// A rotation by angle (radians; positive turns counterclockwise) about the
// element (cx, cy), through Ipi115.
ZUN_EXPORT int Ipi111(ImgContext context, ImgObject source, ImgObject destination, std::int32_t cx, std::int32_t cy,
                      double angle);
// Every element combined with a constant by an operation code (boolean:
// the logical codes; 8-bit and 16-bit: arithmetic clamped, logical on the
// constant's low bits; reals: arithmetic and the chroma curves 260, 261).
ZUN_EXPORT int Ipi121(ImgContext context, ImgObject source, ImgObject destination, std::int32_t code,
                      ImgTypedValue constant);
// An 8-bit source thresholded: below (s < threshold) or atOrAbove, each
// number's low 8 bits, into an 8-bit or a boolean destination.
ZUN_EXPORT int Ipi122(ImgContext context, ImgObject source, ImgObject destination, ImgTypedValue threshold,
                      ImgTypedValue below, ImgTypedValue atOrAbove);
// The admitted values of an 8-bit source counted into the 32-bit bins of a
// histogram (bin width 255 / (bins - 1), at least 1; the top values in the
// last bin).
ZUN_EXPORT int Ipi126(ImgContext context, ImgObject source, ImgObject histogram);
// Histogram modification after a shape (211 uniform, 125 logarithmic, 43
// cube root, 78 exponential, 244 Rayleigh) between minimum and maximum.
ZUN_EXPORT int Ipi129(ImgContext context, ImgObject source, ImgObject destination, std::int32_t shape,
                      ImgTypedValue minimum, ImgTypedValue maximum, double alpha);
// A power law a x^g + d with the linear toe s x below t (mode 242), or its
// inverse (243), as a table applied with Ipi120.
ZUN_EXPORT int Ipi133(ImgContext context, ImgObject source, ImgObject destination, std::int32_t mode, double a,
                      double g, double d, double s, double t);
// An S curve through the knee point moved by k, with slope m + 1 there.
ZUN_EXPORT int Ipi134(ImgContext context, ImgObject source, ImgObject destination, double k, double m);
// An 8-bit source reduced to a boolean destination (most significant bit
// first) or to n levels per band of an 8-bit one (the counts of levels, one
// a band): by ordered dithering against the 8-bit thresholds of a
// "DitherArray" and its "scaleFactor" (Ipi125), or by error diffusion with
// the context's "errorDiffusion" kernel 85, 112 or 184 (Ipi125a).
ZUN_EXPORT int Ipi125(ImgContext context, ImgObject source, ImgObject destination, ImgObject ditherArray,
                      ImgObject levels);
ZUN_EXPORT int Ipi125a(ImgContext context, ImgObject source, ImgObject destination, ImgObject levels);
// Bands 0 to 2 of an 8-bit colour image as 8-bit indices into a colour
// table of at most L0 L1 L2 colours (the three counts of levels; the table's
// component rows begin at its elements 0, X and 2X): by popularity on a
// 16 x 16 x 16 grid (the context's "colourQuantization" 158) or through the
// uniform palette (211).
ZUN_EXPORT int Ipi127(ImgContext context, ImgObject source, ImgObject destination, ImgObject table,
                      ImgObject levels);
// Generators: every (admitted) element of a boolean or 8-bit object set to
// value (Ipi501); an 8-bit ramp by direction 117, 168, 208 or 19 (Ipi502); a
// uniform impulse response, 1 with "scaleFactor" X Y, or 1/(X Y) in reals
// (Ipi503); an 8-bit Gaussian spot of widths wx, wy about (cx, cy) (Ipi508).
ZUN_EXPORT int Ipi501(ImgContext context, ImgObject object, ImgTypedValue value);
// Eight vertical bars in an 8-bit object: grey steps in a "MonochromeImage",
// colour bars in bands 0 to 2 of a "ColourImage" (11 for other classes).
ZUN_EXPORT int Ipi500(ImgContext context, ImgObject object, ImgTypedValue amplitude);
ZUN_EXPORT int Ipi502(ImgContext context, ImgObject object, std::int32_t direction, ImgTypedValue amplitude);
ZUN_EXPORT int Ipi503(ImgContext context, ImgObject object);
ZUN_EXPORT int Ipi508(ImgContext context, ImgObject object, std::int32_t cx, std::int32_t cy, double wx, double wy,
                      ImgTypedValue amplitude);
// A filled ellipse or ellipsoid (Ipi506: code 210 x, y; 206 to z; 87 to t; 84
// all axes) or box (Ipi507: 154 x only, then as Ipi506; other codes the
// whole object) set in a boolean or 8-bit object, from a centre or origin
// tuple and a size tuple.
ZUN_EXPORT int Ipi506(ImgContext context, ImgObject object, std::int32_t code, ImgObject centre, ImgObject size);
ZUN_EXPORT int Ipi507(ImgContext context, ImgObject object, std::int32_t code, ImgObject origin, ImgObject size);
// Marks (boolean 1, 8-bit 255, in bands 0 to 2 of the destination) of the
// elements of an 8-bit colour source whose value in any of its bands 0 to 2
// lies outside the bounds of the lower and upper tuples; unused is not read.
ZUN_EXPORT int Ipi509(ImgContext context, ImgObject source, ImgObject destination, ImgObject unused, ImgObject lower,
                      ImgObject upper);
// Filter impulse responses written into every plane of an array, from its
// centre ((X - 1) / 2, (Y - 1) / 2), 16-bit ones with their "scaleFactor":
// a two-level difference mask by direction 101 or 218 (Ipi561); a
// derivative of a Gaussian, its lobes normalised to +1 and -1 (Ipi562); a
// difference of two Gaussians (Ipi563); a uniform elliptic disc (Ipi564); a
// Gaussian summing to 1 (Ipi565); a Laplacian of a Gaussian (Ipi566);
// pyramid masks, by code 178, 101 or 218 (Ipi567); a separable sinc of band
// limits a and b (Ipi568).
ZUN_EXPORT int Ipi561(ImgContext context, ImgObject object, std::int32_t direction);
ZUN_EXPORT int Ipi562(ImgContext context, ImgObject object, std::int32_t direction, double sx, double sy);
ZUN_EXPORT int Ipi563(ImgContext context, ImgObject object, double x1, double y1, double x2, double y2);
ZUN_EXPORT int Ipi564(ImgContext context, ImgObject object);
ZUN_EXPORT int Ipi565(ImgContext context, ImgObject object, double sx, double sy);
ZUN_EXPORT int Ipi566(ImgContext context, ImgObject object, double w);
ZUN_EXPORT int Ipi567(ImgContext context, ImgObject object, std::int32_t code);
ZUN_EXPORT int Ipi568(ImgContext context, ImgObject object, double a, double b);
// Each of three 8-bit bands offset by a percentage of full scale, clamped.
ZUN_EXPORT int Ipi137(ImgContext context, ImgObject source, ImgObject destination, std::int32_t percent0,
                      std::int32_t percent1, std::int32_t percent2);

// File formats, compressions and the interchange entries.
#include "q9tvipid/interchange.h"
