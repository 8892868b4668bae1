// What the help of an I/O window's current field shows, from the help
// tables of the form the window shows.
#include "form_cache.h"
#include "window_info.h"
#include "window_layer.h"

namespace {

const MdFitElement* currentElement(const PCT* block) {
  // The current field is the window's entry of the form's item table.
  const auto* field = static_cast<const MdIttElement*>(block->currentField);
  const MEDT* form = block->form;
  if (!field || !form || !form->fit || field->it_fitno >= form->fit->elementCount) return nullptr;
  return &form->fitElements[field->it_fitno];
}

}  // namespace

LONG MdfGetHelpInfo(PCT* block, MdHelpInfo* info) {
  *info = MdHelpInfo{};
  const WCT* session = block->session;
  const MdWindowInfo* settings = session ? session->windowInfo : nullptr;
  info->folder = settings && settings->texts[MD_TX_HELPDIR] ? MdfWindowInfoText(settings, settings->texts[MD_TX_HELPDIR])
                                                             : "";
  const MEDT* form = block->form;
  if (!form || !form->fit) return -1;
  const MdFitHeader& fit = *form->fit;
  info->file = static_cast<const BYTE*>(fit.helpTables[MD_HELP_FILE]);
  info->fileLength = fit.helpCounts[MD_HELP_FILE];
  const bool hasFile = info->file && info->fileLength;
  if (const MdFitElement* f = currentElement(block); f && f->fie_helpaddr && f->fie_helpitmleng) {
    info->keyword = f->fie_helpaddr;
    info->keywordLength = f->fie_helpitmleng;
    return hasFile ? 0 : -1;
  }
  info->keyword = static_cast<const BYTE*>(fit.helpTables[MD_HELP_DEFAULT]);
  info->keywordLength = fit.helpCounts[MD_HELP_DEFAULT];
  return hasFile && info->keyword && info->keywordLength ? 0 : -1;
}
