// The reader, the display tables and the search-table lookup over mutated
// display forms: the input is a form-definition image that fcrmain reads
// from memory; what it loads goes through the checks and the table build,
// a form that passes is searched with a key from the input's last bytes,
// its group list asked for an item and its menu table built into a menu,
// and everything is freed.
#include <cstdint>
#include <cstring>
#include <vector>

#include "form_cache.h"
#include "frame_dispatch.h"
#include "window_form.h"
#include "window_layer.h"

namespace {

bool attachOnce() {
  static const bool attached = MdwAttach(GetModuleHandleA(nullptr)) != FALSE;
  return attached;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!attachOnce() || size < 16 || size > 0x20000) return 0;
  std::vector<char> image(data, data + size);
  static WCT session{};
  MEDT form{};
  auto* work = static_cast<MdFormWork*>(MdwHeapAlloc(sizeof(MdFormWork)));
  if (!work) return 0;
  work->context.loadTables = 1;
  work->context.fixup = 1;
  work->context.failFree = 2;
  work->context.directory = work->directory;
  work->context.blocks = work->blocks;
  static const BYTE single[2] = {' ', 0}, twoBytes[3] = {0x81, 0x40, 0};
  FormDefRequest request{};
  request.name = image.data();
  request.sub1 = single;
  request.sub2 = twoBytes;
  request.openState = 2;
  request.handle = static_cast<INT>(size);
  request.target = 4;
  FormDefDiag diag{};
  diag.quiet = 1;
  if (fcrmain(&request, &work->context, &diag, 1) < 0) {
    MdwHeapFree(work);
    return 0;
  }
  form.work = work;
  form.definition = work->directory[FORMDEF_CONVERTED].data;
  if (form.definition) {
    form.flags = (form.definition[MD_H_LAYOUT] & 0x10) ? MD_MEDT_FIRST_KIND : MD_MEDT_SECOND_KIND;
    if (MdfBuildFormTables(&form, &session) == 0) {
      // The search-table lookup of "#SPR" with a key from the input's end.
      PCT window{};
      window.form = &form;
      MpFeedbackArea feedback{};
      std::memcpy(feedback.keyName, data + size - 4, 4);
      BYTE result[64];
      feedback.check.searchResult = result;
      feedback.check.searchCapacity = data[size - 5] % 2 ? sizeof result : 8;
      MdRequestNode node{};
      node.body.request.feedbackArea = &feedback;
      MdfSearchTable(&window, &node);
      MdfGroupOfItem(&form, data[size - 6]);
      // The form's menu table, as a form's own menu is built from it.
      const FormDefDirEntry& menuTable = work->directory[FORMDEF_CONVERTED + 21];
      MdMenuRecord menu{};
      session.recordCodeKind = 0;
      if (MdwBuildMenu(&session, menuTable.data, menuTable.length, &menu, form.definition[144],
                       form.definition[145]) == 0)
        MdwDestroyMenus(&menu);
      // The window's own tables of the form: buffers, cell map, block
      // records, and every field output from a record made of the input.
      PCT io{};
      std::memcpy(io.links.tag, "PCT ", 4);
      io.session = &session;
      MdRequestNode bind{};
      bind.body.request.boundObject = &form;
      if (MdfSetupWindowForm(&io, &bind) == 0) {
        std::vector<BYTE> record(MdfFormRecordLength(&form) + 1u);
        for (size_t i = 0; i < record.size(); ++i) record[i] = data[i % size];
        MdfOutputAllFields(&io, &feedback, record.data());
        MdfClearCellMap(&io);
      }
      io.form = nullptr;  // the form is freed below, not released
      MdfReleaseWindowForm(&io);
    }
  }
  MdfFreeForm(&form);
  return 0;
}
