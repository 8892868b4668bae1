// The 15 class records and the nine templates their objects start from.
#include "kernel.h"

namespace {

// The templates fill this by position, and several neighbours share a type, so swapped numbers or
// a reordered field would still compile.
struct TemplateValues {
  std::int32_t dataPrecision;
  ImgDataType dataType;
  ImgRepository repository;
  std::int32_t xDimension;
  std::int32_t yDimension;
  std::int32_t samplingFactor;
  // Empty braces in a template give five zeros.
  std::int32_t indexAssignment[5];  // j, k, l, m, n
};

// The attributes every template shares, with the values that differ.
constexpr ImgAttributes makeTemplate(const TemplateValues& v) {
  // Value-initialised, so that even the fields no line below sets have a defined value, as a
  // constexpr result needs.
  ImgAttributes a{};
  a.bitOrder = IPI_MSB_FIRST;
  a.byteOrder = IPI_MSB_FIRST;
  a.k = 2;
  a.dataPrecision = v.dataPrecision;
  a.dataType = v.dataType;
  a.jIndexAssignment = v.indexAssignment[0];
  a.kIndexAssignment = v.indexAssignment[1];
  a.lIndexAssignment = v.indexAssignment[2];
  a.mIndexAssignment = v.indexAssignment[3];
  a.nIndexAssignment = v.indexAssignment[4];
  a.repository = v.repository;
  a.samplingFactor = v.samplingFactor;
  a.scaleFactor = 1;
  a.xDimension = v.xDimension;
  a.yDimension = v.yDimension;
  a.zDimension = 1;
  a.tDimension = 1;
  a.bDimension = 1;
  a.pixelInterpretation = 222;
  a.compressionLevel = 6;
  return a;
}

// Read by position: 8-bit nonnegative data kept in a file, 1 by 1 elements, samplingFactor 239,
// then j = 226, k = 227, l = 228, m = 201 and n = 14.
constexpr ImgAttributes kImage = makeTemplate({8, IPI_NONNEGATIVE, IPI_FILE, 1, 1, 239, {226, 227, 228, 201, 14}});
constexpr ImgAttributes kHistogram = makeTemplate({32, IPI_INTEGER32, IPI_LIBRARY_MEMORY, 256, 1, 0, {}});
constexpr ImgAttributes kLookupTable = makeTemplate({8, IPI_NONNEGATIVE, IPI_LIBRARY_MEMORY, 256, 1, 0, {}});
constexpr ImgAttributes kMatrix = makeTemplate({32, IPI_REAL, IPI_LIBRARY_MEMORY, 3, 3, 0, {}});
constexpr ImgAttributes kSmallArray = makeTemplate({16, IPI_SIGNED, IPI_LIBRARY_MEMORY, 3, 3, 0, {}});
constexpr ImgAttributes kRegionOfInterest = makeTemplate({8, IPI_NONNEGATIVE, IPI_FILE, 1, 1, 239, {}});
constexpr ImgAttributes kSpectrum = makeTemplate({64, IPI_COMPLEX, IPI_FILE, 1, 1, 0, {}});
constexpr ImgAttributes kTuple = makeTemplate({32, IPI_REAL, IPI_LIBRARY_MEMORY, 1, 1, 0, {}});
// openMembers accepts only IPI_INTEGER32 data. With xDimension 1, index 0 is the only valid member
// until the object is given a larger xDimension.
constexpr ImgAttributes kComposite = makeTemplate({32, IPI_INTEGER32, IPI_LIBRARY_MEMORY, 1, 1, 0, {}});

}  // namespace

// The address of a record identifies the class, so the three image classes stay distinct although
// their templates are equal. A copy of a record is not accepted as a class.
const ImgClassRecord imgClasses[IPI_CLASS_COUNT] = {
    {"ColourImage", kImage},
    {"GenericImage", kImage},
    {"MonochromeImage", kImage},
    {"Histogram", kHistogram},
    {"LookupTable", kLookupTable},
    {"Matrix", kMatrix},
    {"DitherArray", kSmallArray},
    {"ImpulseResponseArray", kSmallArray},
    {"MaskArray", kSmallArray},
    {"ROI", kRegionOfInterest},
    {"PowerSpectrumArray", kSpectrum},
    {"TransferFunctionArray", kSpectrum},
    {"WindowFunctionArray", kSpectrum},
    {"Tuple", kTuple},
    {"CompositeIDArray", kComposite},
};

// Compares addresses and never reads through the argument, so null or an unrelated pointer simply
// gives false.
bool imgIsClass(ImgClass objectClass) {
  for (const ImgClassRecord& record : imgClasses) {
    if (&record == objectClass) return true;
  }
  return false;
}
