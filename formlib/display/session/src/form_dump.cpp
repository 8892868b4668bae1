// The loaded form of an I/O window in the exception dump: its record area,
// the form's header and constant area, the field and item table heads, and
// for every field its field and item table elements, the first characters
// of its cells and its attribute entry.
#include <cstdio>
#include <cstring>

#include "form_cache.h"
#include "session_calls.h"
#include "texts_ja.h"
#include "window_form.h"
#include "window_layer.h"

namespace {

// Texts of the dump in Shift-JIS (texts_ja.txt).
enum Text {
  kLabelRecord = 12,
  kLabelMedt = 13,
  kLabelConstants = 14,
  kLabelFit = 15,
  kLabelItt = 16,
  kFitElement = 17,
  kIttElement = 18,
  kCharacters = 19,
  kAttributes = 20,
};

const char* text(int n) { return kTextsJa[n].text; }

constexpr size_t kConstantArea = 1024;
constexpr size_t kTableHead = 64;
constexpr int kCharactersShown = 10;

template <class... Args>
void line(HANDLE file, const char* format, Args... args) {
  char buffer[512];
  if (std::snprintf(buffer, sizeof buffer, format, args...) > 0) MdwWriteText(file, buffer);
}

void number(HANDLE file, const char* name, unsigned long value) { line(file, "\t%s\t\t= %lu\n", name, value); }
void address(HANDLE file, const char* name, const void* value) {
  line(file, "\t%s\t\t= %08lx\n", name, static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(value)));
}

void fitElement(HANDLE file, int index, const MdFitElement& e) {
  line(file, text(kFitElement), index);
  number(file, "fie_fldtnum", e.fie_fldtnum);
  number(file, "fie_btntnum", e.fie_btntnum);
  address(file, "fie_bsctbl", e.fie_bsctbl);
  address(file, "fie_shrtbl", e.fie_shrtbl);
  address(file, "fie_exttbl", e.fie_exttbl);
  number(file, "fie_lgno", e.fie_lgno);
  number(file, "fie_pgno", e.fie_pgno);
  number(file, "fie_itno", e.fie_itno);
  number(file, "fie_helpitmleng", e.fie_helpitmleng);
  number(file, "fie_fcpos", e.fie_fcpos);
  address(file, "fie_helpaddr", e.fie_helpaddr);
}

void ittElement(HANDLE file, int index, const MdIttElement& e) {
  line(file, text(kIttElement), index);
  number(file, "it_stflg", e.it_stflg);
  number(file, "it_fkind", e.it_fkind);
  number(file, "it_aleng", e.it_aleng);
  number(file, "it_rgtno", e.it_rgtno);
  number(file, "it_mitno", e.it_mitno);
  number(file, "it_fitno", e.it_fitno);
  number(file, "it_bntno", e.it_bntno);
  number(file, "it_dbaddr", e.it_dbaddr);
  number(file, "it_abaddr", e.it_abaddr);
  number(file, "it_kmbufaddr", e.it_kmbufaddr);
  number(file, "it_rsv1", e.it_rsv1);
  address(file, "it_slcaddr", e.it_slcaddr);
  number(file, "it_spctno", e.it_spctno);
  number(file, "it_increase", e.it_increase);
  address(file, "it_itt2elmaddr", e.it_itt2elmaddr);
}

// The field's first ten characters as bytes, one a cell (a double-byte
// character stands in two cells); a cell without a character is a blank.
void characters(HANDLE file, int index, const PCT* window, const MdWindowForm* wf, const MdIttElement& e) {
  char shown[kCharactersShown];
  std::memset(shown, ' ', sizeof shown);
  const WORD* codes = MdfWindowCharacters(window);
  for (WORD i = 0; codes && i < kCharactersShown && i < e.it_aleng && e.it_dbaddr + i < wf->cells; ++i)
    if (const WORD c = codes[e.it_dbaddr + i]) shown[i] = static_cast<char>(c & 0xFF);
  line(file, text(kCharacters), index, shown[0], shown[1], shown[2], shown[3], shown[4], shown[5], shown[6], shown[7],
       shown[8], shown[9]);
}

void attributes(HANDLE file, int index, const PCT* window, const MdWindowForm* wf, const MdIttElement& e) {
  line(file, text(kAttributes), index);
  const bool inside = e.it_abaddr < wf->cells;
  const MdWindowBuffer buffers[3] = {MD_WB_COLOURS, MD_WB_STATES, MD_WB_BLOCKS};
  const char* const names[3][2] = {
      {"at_frontcol", "at_backcol"}, {"at_stflg", "at_outflg"}, {"at_blockcol", "at_blockpat"}};
  for (int b = 0; b < 3; ++b) {
    const MdCellPair* pairs = inside ? MdfWindowPairs(window, buffers[b]) : nullptr;
    const MdCellPair pair = pairs ? pairs[e.it_abaddr] : MdCellPair{0, 0};
    number(file, names[b][0], pair.flags);
    number(file, names[b][1], pair.attribute);
  }
}

}  // namespace

void MdfDumpWindowForm(HANDLE file, const PCT* window) {
  const MEDT* form = window ? window->form : nullptr;
  const MdWindowForm* wf = window ? MdfWindowFormOf(window) : nullptr;
  if (!form || !wf) return;
  MdwDumpBlock(file, text(kLabelRecord), window->recordArea, window->recordSize);
  MdwDumpBlock(file, text(kLabelMedt), form, sizeof(MEDT));
  // The constant area as far as the reader made it (a form the caller
  // registered has no known size: its label only).
  const size_t constants = form->work ? form->work->directory[FORMDEF_CONVERTED].length : 0;
  MdwDumpBlock(file, text(kLabelConstants), constants ? form->definition : nullptr,
               constants < kConstantArea ? constants : kConstantArea);
  MdwDumpBlock(file, text(kLabelFit), form->fit, sizeof(MdFitHeader) < kTableHead ? sizeof(MdFitHeader) : kTableHead);
  MdwDumpBlock(file, text(kLabelItt), form->itt, sizeof(MdIttHeader) < kTableHead ? sizeof(MdIttHeader) : kTableHead);
  const WORD fitCount = form->fit ? form->fit->elementCount : 0;
  for (WORD i = 0; i < wf->elements; ++i) {
    const MdIttElement& item = *MdfWindowItem(window, i);
    if (form->fitElements && item.it_fitno < fitCount) fitElement(file, i, form->fitElements[item.it_fitno]);
    ittElement(file, i, item);
    characters(file, i, window, wf, item);
    attributes(file, i, window, wf, item);
  }
}
