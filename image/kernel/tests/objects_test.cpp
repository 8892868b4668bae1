// Classes and their templates, creation from a parent, the object tree,
// deletion with reuse of dead records, and the name search.
#include <array>
#include <string>
#include <vector>

#include "test_support.h"
#include "w32base/memory.h"

namespace {

using ipi_test::ContextTest;

// The creation functions share this signature, so a table row can hold the one to call. The
// arguments are the context, an optional name, an optional parent, and the attribute list with its
// length; null and 0 stand for what is left out.
typedef ImgObject (*Wrapper)(ImgContext, const char*, ImgObject, const ImgAttr*, int);

// Holds only the attributes whose starting values differ between classes. The values that the
// classes share are written out once in the test's own list, so a new class needs just one more
// row here.
struct ClassRow {
  Wrapper create;
  const char* name;
  std::int32_t dataPrecision, dataType, repository, xDimension, yDimension, samplingFactor, scaleFactor;
  std::array<std::int32_t, 5> indexAssignment;
};

// The entries stand in the order j, k, l, m, n, which is how the test spreads them over the five
// index attributes. The three image classes use them; ROI shares the images' other defaults but
// starts with zeros here.
const std::array<std::int32_t, 5> kImageIndexes{226, 227, 228, 201, 14};
const std::array<std::int32_t, 5> kNoIndexes{0, 0, 0, 0, 0};

// The defaults a new top-level object of each class reads back.
const ClassRow kClasses[] = {
    {Ipi000a, "ColourImage", 8, 153, 83, 1, 1, 239, 1, kImageIndexes},
    {Ipi000b, "GenericImage", 8, 153, 83, 1, 1, 239, 1, kImageIndexes},
    {Ipi000c, "MonochromeImage", 8, 153, 83, 1, 1, 239, 1, kImageIndexes},
    {Ipi000d, "Histogram", 32, 175, 223, 256, 1, 0, 1, kNoIndexes},
    {Ipi000e, "LookupTable", 8, 153, 223, 256, 1, 0, 1, kNoIndexes},
    {Ipi000f, "Matrix", 32, 161, 223, 3, 3, 0, 1, kNoIndexes},
    {Ipi000g, "DitherArray", 8, 153, 223, 4, 4, 0, 16, kNoIndexes},
    {Ipi000h, "ImpulseResponseArray", 16, 174, 223, 3, 3, 0, 1, kNoIndexes},
    {Ipi000i, "MaskArray", 8, 153, 223, 3, 3, 0, 1, kNoIndexes},
    {Ipi000j, "ROI", 8, 153, 83, 1, 1, 239, 1, kNoIndexes},
    {Ipi000k, "PowerSpectrumArray", 64, 35, 83, 1, 1, 0, 1, kNoIndexes},
    {Ipi000l, "TransferFunctionArray", 64, 35, 83, 1, 1, 0, 1, kNoIndexes},
    {Ipi000m, "WindowFunctionArray", 32, 161, 83, 1, 1, 0, 1, kNoIndexes},
    {Ipi000n, "Tuple", 32, 161, 223, 1, 1, 0, 1, kNoIndexes},
    {Ipi000z, "CompositeIDArray", 32, 175, 223, 1, 1, 0, 1, kNoIndexes},
};

// Creates one object per row with no name, parent or attributes, so what is read back comes from
// the class template alone. The helper get() starts from -12345, so an attribute that the library
// fails to write shows up as a wrong value instead of passing as 0.
TEST_F(ContextTest, EveryClassStartsFromItsTemplate) {
  for (const ClassRow& row : kClasses) {
    SCOPED_TRACE(row.name);
    ImgObject object = row.create(context, nullptr, nullptr, nullptr, 0);
    ASSERT_NE(object, nullptr);
    ImgClass cls = Ipi097(context, object);
    ASSERT_NE(cls, nullptr);
    EXPECT_STREQ(*reinterpret_cast<const char* const*>(cls), row.name) << "the name is the record's first field";
    // Rebuilt for each row by mixing the shared constants with the row's own fields. The values
    // are pointer-sized because attributes carry numbers, addresses and handles through the same
    // integer type.
    const std::pair<const char*, std::intptr_t> expected[] = {
        {"applicationAddressSpace", 0},
        {"bitOrder", 150},
        {"byteOrder", 150},
        {"colourSpace", 0},
        {"compression", 0},
        {"k", 2},
        {"eolState", 0},
        {"dataPrecision", row.dataPrecision},
        {"dataType", row.dataType},
        {"fileFormat", 0},
        {"fileName", 0},
        {"jIndexAssignment", row.indexAssignment[0]},
        {"kIndexAssignment", row.indexAssignment[1]},
        {"lIndexAssignment", row.indexAssignment[2]},
        {"mIndexAssignment", row.indexAssignment[3]},
        {"nIndexAssignment", row.indexAssignment[4]},
        {"repository", row.repository},
        {"lut", 0},
        {"roi", 0},
        {"samplingFactor", row.samplingFactor},
        {"scaleFactor", row.scaleFactor},
        {"size", 0},
        {"xDimension", row.xDimension},
        {"yDimension", row.yDimension},
        {"zDimension", 1},
        {"tDimension", 1},
        {"bDimension", 1},
        {"xMatchPoint", 0},
        {"yMatchPoint", 0},
        {"zMatchPoint", 0},
        {"tMatchPoint", 0},
        {"bMatchPoint", 0},
        {"workSpace", 0},
        {"applAddressSpaceHandle", 0},
        {"workSpaceHandle", 0},
        {"pixelInterpretation", 222},
        {"widthByteBoundary", 0},
        {"compressionLevel", 6},
        {"filter", 0},
        {"inited", 0},
        {"tmpnam", 0},
    };
    for (const auto& [name, value] : expected) EXPECT_EQ(get(object, name), value) << name;
    // An object created without a parent reports null as its parent.
    EXPECT_EQ(Ipi098(context, object), nullptr);
  }
}

TEST_F(ContextTest, TemplatesTakeThePrecisionsOfTheContext) {
  // The precisions are set before the objects are created, because creation is where the class
  // template picks them up. DitherArray and MaskArray then read 6 instead of 8, and
  // WindowFunctionArray reads 64 instead of 32, while ImpulseResponseArray stays at 16.
  ASSERT_EQ(Ipi008a(context, "nonnegativeIntegerPrecision", 6), 0);
  ASSERT_EQ(Ipi008a(context, "realArithmeticPrecision", 64), 0);
  EXPECT_EQ(get(Ipi000g(context, nullptr, nullptr, nullptr, 0), "dataPrecision"), 6);
  EXPECT_EQ(get(Ipi000i(context, nullptr, nullptr, nullptr, 0), "dataPrecision"), 6);
  EXPECT_EQ(get(Ipi000m(context, nullptr, nullptr, nullptr, 0), "dataPrecision"), 64);
  EXPECT_EQ(get(Ipi000h(context, nullptr, nullptr, nullptr, 0), "dataPrecision"), 16) << "no adjustment";
}

TEST_F(ContextTest, UnknownClassGives6) {
  EXPECT_EQ(Ipi000(context, nullptr, nullptr, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(Ipi003b(context), IPI_INCORRECT_CLASS);
  // The copy has the same contents as a genuine record but another address. Its refusal shows that
  // a class is recognised by which record it is, not by what the record holds.
  ImgClassRecord copy = imgClasses[IPI_GENERIC_IMAGE];
  EXPECT_EQ(Ipi000(context, nullptr, &copy, nullptr, nullptr, 0), nullptr) << "only the library's own records";
  EXPECT_EQ(Ipi003b(context), IPI_INCORRECT_CLASS);
}

// Tries each class as a parent of each class. A class may hold children of its own class; beyond
// that only the image classes may be parents, and only of images, ROI and the three spectrum,
// transfer and window arrays. So ColourImage over ROI is allowed, but ROI over ColourImage gives
// IPI_MISMATCH_CLASS.
TEST_F(ContextTest, ParentAndChildClassMatrix) {
  // Relies on the class indexes listing the image classes first, up to IPI_MONOCHROME_IMAGE. A new
  // class inserted among them would count as an image here.
  auto isImage = [](int i) { return i <= IPI_MONOCHROME_IMAGE; };
  auto imageChild = [&](int i) {
    return isImage(i) || i == IPI_ROI || i == IPI_POWER_SPECTRUM_ARRAY || i == IPI_TRANSFER_FUNCTION_ARRAY ||
           i == IPI_WINDOW_FUNCTION_ARRAY;
  };
  for (int p = 0; p < IPI_CLASS_COUNT; ++p) {
    ImgObject parent = Ipi000(context, nullptr, &imgClasses[p], nullptr, nullptr, 0);
    ASSERT_NE(parent, nullptr);
    for (int c = 0; c < IPI_CLASS_COUNT; ++c) {
      const bool allowed = p == c || (isImage(p) && imageChild(c));
      ImgObject child = Ipi000(context, nullptr, &imgClasses[c], parent, nullptr, 0);
      EXPECT_EQ(child != nullptr, allowed) << imgClasses[p].className << " > " << imgClasses[c].className;
      if (child) {
        EXPECT_EQ(Ipi098(context, child), parent);
      } else {
        EXPECT_EQ(Ipi003b(context), IPI_MISMATCH_CLASS);
      }
    }
  }
}

TEST_F(ContextTest, ChildTakesTheDescriptionButNoData) {
  // The block becomes the parent's through "workSpaceHandle" below, so the test must not free it
  // itself: closing the context does that, and a second free would hit a dead handle.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 640 * 480);
  ASSERT_NE(block, nullptr);
  char callerMemory[4];
  // The dimensions and data type differ from the template's, so an inherited value can't be
  // mistaken for a default. "dataPrecision" is not given, yet a GenericImage child reads 16 where
  // the template has 8: the precision goes with data type 174.
  const ImgAttr description[] = {{"xDimension", 640},
                                 {"yDimension", 480},
                                 {"bDimension", 3},
                                 {"zDimension", 2},
                                 {"dataType", 174},
                                 {"fileName", address("parent.img")},
                                 {"applicationAddressSpace", address(callerMemory)},
                                 {"repository", IPI_LIBRARY_MEMORY},
                                 {"workSpace", address(GlobalLock(block))},
                                 {"workSpaceHandle", address(block)},
                                 {"inited", 1}};
  ImgObject parent = Ipi000a(context, "parent", nullptr, description, static_cast<int>(std::size(description)));
  ASSERT_NE(parent, nullptr);

  // Each row gives what the child should read after its class has adjusted the inherited
  // description. The parent has 2 planes and 3 bands, so MonochromeImage, for instance, must bring
  // both down to 1.
  struct Row {
    Wrapper create;
    std::intptr_t dataType, dataPrecision, zDimension, bDimension;
  } rows[] = {
      {Ipi000b, 174, 16, 2, 3},                            // GenericImage: the parent's as they are
      {Ipi000a, 174, 16, 1, 3},                            // ColourImage: one plane
      {Ipi000c, 174, 16, 1, 1},                            // MonochromeImage: one plane, one band
      {Ipi000j, 153, 8, 2, 3},                             // ROI: bytes
      {Ipi000k, 35, 64, 2, 3},                             // PowerSpectrumArray: complex
      {Ipi000l, 35, 64, 2, 3},  {Ipi000m, 161, 32, 2, 3},  // WindowFunctionArray: real
  };
  for (const Row& row : rows) {
    ImgObject child = row.create(context, nullptr, parent, nullptr, 0);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(get(child, "xDimension"), 640);
    EXPECT_EQ(get(child, "yDimension"), 480);
    EXPECT_EQ(get(child, "dataType"), row.dataType);
    EXPECT_EQ(get(child, "dataPrecision"), row.dataPrecision);
    EXPECT_EQ(get(child, "zDimension"), row.zDimension);
    EXPECT_EQ(get(child, "bDimension"), row.bDimension);
    EXPECT_EQ(get(child, "repository"), IPI_LIBRARY_MEMORY);
    // File name, caller address, block and "inited" belong to one object's data. If a child took
    // them over, two objects would claim the same storage, and the block could be freed twice.
    EXPECT_EQ(get(child, "fileName"), 0);
    EXPECT_EQ(get(child, "applicationAddressSpace"), 0);
    EXPECT_EQ(get(child, "inited"), 0);
    EXPECT_EQ(get(child, "workSpace"), 0);
    EXPECT_EQ(get(child, "workSpaceHandle"), 0) << "the parent's block stays the parent's alone";
  }
  // The block is the parent's; closing the context frees it once.
  EXPECT_EQ(get(parent, "workSpaceHandle"), address(block));
  // Compares the text behind the stored address, after all the children have been made, to show
  // that creating them left the parent's own name in place.
  EXPECT_STREQ(reinterpret_cast<const char*>(get(parent, "fileName")), "parent.img");
}

// Lists the records of one chain by following next, so children are left out and dead records are
// included. A null start gives an empty list. The result holds bare addresses, good only while the
// records themselves exist.
std::vector<const ImgObjectRecord*> chainOf(const ImgObjectRecord* first) {
  std::vector<const ImgObjectRecord*> chain;
  for (; first; first = first->next) chain.push_back(first);
  return chain;
}

TEST_F(ContextTest, NewObjectTakesTheFirstDeadRecordOfItsChain) {
  ImgObject a = Ipi000b(context, "A", nullptr, nullptr, 0);
  ImgObject b = Ipi000b(context, "B", nullptr, nullptr, 0);
  ImgObject c = Ipi000b(context, "C", nullptr, nullptr, 0);
  // Remembers the record addresses, not the ids, so that the later comparison can tell a reused
  // record from a newly allocated one.
  const auto before = chainOf(context->firstObject);
  ASSERT_EQ(before.size(), 3u);
  ASSERT_EQ(Ipi002(context, b), 0);
  // The new object has another class than the deleted one, so a dead record can be reused whatever
  // class it held before.
  ImgObject fresh = Ipi000e(context, "new", nullptr, nullptr, 0);
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, b) << "a reused record gets a new id";
  const auto after = chainOf(context->firstObject);
  // Equal lists mean the same three addresses in the same order: the deletion did not unlink the
  // record, and the creation did not append a fourth. The middle entry, once B's, now carries the
  // name "new".
  ASSERT_EQ(after, before) << "A, new, C in the same records";
  EXPECT_STREQ(after[1]->name, "new");
  EXPECT_EQ(Ipi099(context, nullptr, "A"), a);
  EXPECT_EQ(Ipi099(context, nullptr, "C"), c);
  EXPECT_EQ(Ipi099(context, nullptr, "B"), nullptr);
  EXPECT_EQ(Ipi003b(context), IPI_INVALID_INSTANCE);
}

TEST_F(ContextTest, StaleAndForeignHandlesGive9) {
  ImgContext other = Ipi004(nullptr);
  ASSERT_NE(other, nullptr);
  // This object is alive in its own context, yet its id must not be accepted by the fixture's
  // context, which has a live object of its own during the checks.
  ImgObject foreign = Ipi000b(other, nullptr, nullptr, nullptr, 0);
  ImgObject old = Ipi000b(context, nullptr, nullptr, nullptr, 0);
  ASSERT_EQ(Ipi002(context, old), 0);
  // Puts a live object into the dead record before the old id is tried. A lookup that merely found
  // the record again would wrongly accept the old id.
  ImgObject reuser = Ipi000b(context, nullptr, nullptr, nullptr, 0);  // in old's record
  ASSERT_EQ(chainOf(context->firstObject).size(), 1u);
  // The four kinds of bad handle are a deleted object's id, another context's id, null, and a
  // number that was not handed out. The shift by 40 needs a pointer-sized integer of more than 40
  // bits.
  for (ImgObject stale : {old, foreign, static_cast<ImgObject>(nullptr),
                          reinterpret_cast<ImgObject>(static_cast<std::uintptr_t>(1) << 40)}) {
    // Cleared in each round so that the code read next comes from this lookup and is not left over
    // from the round before.
    context->lastError = 0;
    EXPECT_EQ(Ipi097(context, stale), nullptr);
    EXPECT_EQ(Ipi003b(context), IPI_INVALID_INSTANCE);
    EXPECT_EQ(Ipi002(context, stale), IPI_INVALID_INSTANCE);
    EXPECT_EQ(Ipi006a(context, stale, "xDimension", 1), IPI_INVALID_INSTANCE);
    // Null is skipped here because a null parent is valid: it asks for a top-level object, so the
    // creation would succeed.
    if (stale) {
      EXPECT_EQ(Ipi000b(context, nullptr, stale, nullptr, 0), nullptr);
    }
  }
  // The refused calls, deletions among them, must have left the live objects of both contexts
  // alone.
  EXPECT_NE(Ipi097(context, reuser), nullptr);
  EXPECT_NE(Ipi097(other, foreign), nullptr);
  // The fixture closes only its own context, so the second one has to be closed here.
  EXPECT_EQ(Ipi001(other), 0);
}

TEST_F(ContextTest, DeletingAParentDeletesItsDescendants) {
  ImgObject parent = Ipi000b(context, "p", nullptr, nullptr, 0);
  ImgObject child = Ipi000b(context, "c", parent, nullptr, 0);
  ImgObject grandchild = Ipi000j(context, "g", child, nullptr, 0);
  ImgObject sibling = Ipi000b(context, "s", nullptr, nullptr, 0);
  ASSERT_NE(grandchild, nullptr);
  ASSERT_EQ(Ipi002(context, parent), 0);
  EXPECT_EQ(imgCheckObject(context, child), nullptr);
  EXPECT_EQ(Ipi003b(context), IPI_INVALID_INSTANCE);
  EXPECT_EQ(imgCheckObject(context, grandchild), nullptr);
  // The deleted parent's record remains at the head of the top chain, which is why it can still be
  // read through firstObject; only the records below it are gone.
  EXPECT_EQ(context->firstObject->firstChild, nullptr) << "the children's records are freed";
  // Four objects were made, and deleting the parent took three ids with it: parent, child and
  // grandchild. Only the sibling's is left.
  EXPECT_EQ(context->idCount, 1u);
  EXPECT_NE(imgCheckObject(context, sibling), nullptr);
}

TEST_F(ContextTest, NameSearchWalksChainBeforeChildren) {
  // Top level: A(x) with children C(y), D(x); then B(y) with child E(z).
  ImgObject a = Ipi000b(context, "x", nullptr, nullptr, 0);
  // C is created before B although both are named "y". The search for "y" can therefore return B
  // only if it follows the chain order and not the order of creation.
  ImgObject c = Ipi000b(context, "y", a, nullptr, 0);
  ImgObject d = Ipi000b(context, "x", a, nullptr, 0);
  ImgObject b = Ipi000b(context, "y", nullptr, nullptr, 0);
  ImgObject e = Ipi000b(context, "z", b, nullptr, 0);
  EXPECT_EQ(Ipi099(context, nullptr, "x"), a);
  EXPECT_EQ(Ipi099(context, nullptr, "y"), b) << "the rest of the chain comes before the children";
  EXPECT_EQ(Ipi099(context, nullptr, "z"), e);
  EXPECT_EQ(Ipi099(context, c, "x"), d) << "from a start, the records after it in its chain";
  EXPECT_EQ(Ipi099(context, c, "y"), c);
  // The search from B sees B and then its child E. Both objects named "x" lie outside that range:
  // A comes earlier in the chain, and D is below A.
  EXPECT_EQ(Ipi099(context, b, "x"), nullptr) << "nothing before the start";
  EXPECT_EQ(Ipi099(context, nullptr, "X"), nullptr) << "names compare case-sensitively";
  // This removes both objects named "x" at once, since D goes with its parent A, so the search
  // that follows has nothing left to match.
  ASSERT_EQ(Ipi002(context, a), 0);
  EXPECT_EQ(Ipi099(context, nullptr, "x"), nullptr) << "dead records are passed over";
}

TEST(Objects, NameSearchInAnEmptyContextGives9) {
  ImgContext context = Ipi004(nullptr);
  EXPECT_EQ(Ipi099(context, nullptr, "any"), nullptr);
  EXPECT_EQ(Ipi003b(context), IPI_INVALID_INSTANCE);
  EXPECT_EQ(Ipi001(context), 0);
}

// Builds a tree 2000 levels deep and a top chain of 5002 records: the first "deep" object, 5000
// unnamed ones and "last". A walk that recursed for each level or each sibling would use stack in
// step with these counts. The fixture's closing of the context then has to free it all.
TEST_F(ContextTest, DeepAndLongTreesAreWalkedAndFreed) {
  ImgObject parent = nullptr;
  for (int i = 0; i < 2000; ++i) parent = Ipi000b(context, "deep", parent, nullptr, 0);
  // These have a null name, so the search for "last" must also get past records without one.
  for (int i = 0; i < 5000; ++i) Ipi000b(context, nullptr, nullptr, nullptr, 0);
  ImgObject last = Ipi000b(context, "last", nullptr, nullptr, 0);
  EXPECT_EQ(Ipi099(context, nullptr, "last"), last);
  // 2000 nested, 5000 unnamed and one named "last" make 7001 ids.
  EXPECT_EQ(context->idCount, 7001u);
}

}  // namespace
