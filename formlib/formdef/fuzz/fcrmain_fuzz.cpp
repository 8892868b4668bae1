// Fuzz target: fcrmain on a form-definition image in memory, then the
// queries on what it loaded. Built with FORMDEF_FUZZ_BY_PATH, the image is
// a file that fcrmain opens by its path through the file layer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "q9tvsmda/q9tvsmda.h"
#ifdef FORMDEF_FUZZ_BY_PATH
#include <string>

#include "fuzz_support.h"
#endif

namespace {

// Every query until it reports the end (or a bounded number of answers).
void queryAll(BYTE* header) {
  BYTE constants[FORMDEF_CONSTANTS_BLOCK]{}, item[FORMDEF_ITEM_BLOCK]{}, group[FORMDEF_GROUP_BLOCK]{},
      attribute[FORMDEF_ATTRIBUTE_BLOCK]{};
  char text[FORMDEF_TEXT_MAX]{}, member[8]{};
  FormDefQuery q{header, constants, item, group, attribute};
  frmedchk(&q);
  frmdinit(&q);
  frmdcst(1, &q, text);
  for (int mode = 1; mode <= 2; ++mode) {
    frreadinit(1, &q, 2);
    for (int i = 0; i < 300 && frmditm(3, &q, text, mode) > 0; ++i) {
    }
  }
  for (int g = 0; g < 100 && frmdgrp(1, &q, 1, text, nullptr, 0, nullptr) == 1; ++g) {
    for (int m = 0; m < 100 && frmdgrp(1, &q, 2, text, nullptr, 0, nullptr) == 1; ++m) {
    }
    frmdgrp(1, &q, 3, text, reinterpret_cast<const char*>(group), 1, member);
  }
  for (int level = 1; level <= 2; ++level) {
    frreadinit(1, &q, 4);
    for (int i = 0; i < 300 && frmdatmn(level, &q, text) == 1; ++i) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const BYTE sub1[] = {'_', 0}, sub2[] = {0x81, 0x51, 0};
  std::vector<BYTE> image(data, data + size);
  FormDefDirEntry directory[FORMDEF_DIRECTORY_ENTRIES]{};
  FormDefBlock blocks[FORMDEF_BLOCK_ENTRIES]{};
  FormDefRequest request{};
  FormDefContext context{};
  FormDefDiag diag{};
  diag.quiet = 1;
#ifdef FORMDEF_FUZZ_BY_PATH
  const std::string path = zun_fuzz::home() + "/fuzz-form.pmd";
  zun_fuzz::replaceFile(path, data, size);
  request.name = path.c_str();
  request.openState = 0;
  request.openMode = 1;
#else
  request.name = reinterpret_cast<const char*>(image.data());
  request.openState = 2;
  request.handle = INT(image.size());
#endif
  request.sub1 = sub1;
  request.sub2 = sub2;
  static const BYTE kTargets[] = {4, 128, 1, 3};
  request.target = kTargets[size % 4];
  request.order = (size / 4) % 2;
  context.loadTables = 1;
  context.fixup = 1;
  context.failFree = 2;
  context.directory = directory;
  context.blocks = blocks;
  if (!image.empty() && fcrmain(&request, &context, &diag, 1) >= 0 && request.order == 0)
    queryAll(directory[FORMDEF_CONVERTED].data);
  fcrcancel(&request, &context, &diag);
  return 0;
}
