// The caller's record against a form: the field layout, the attribute
// tables and the initial record of "#FMT" and "#MDT", and the "#FMT"
// handler that reads a form into the cache ahead of its first request.
#include <algorithm>
#include <cstring>
#include <vector>

#include "display_api.h"
#include "form_cache.h"
#include "window_form.h"

namespace {

// Answers a check request from a cached form. MdfCheckRecord decodes the form's tables into a
// view, computes the field positions once in fieldsOf and uses that one list both for the layout
// it reports and for the initial values it writes, so the two agree. The caller's buffers are
// filled in turn, and the first failure ends the call with its own return code, leaving earlier
// buffers filled.
WORD be16(const BYTE* p) { return static_cast<WORD>(p[0] << 8 | p[1]); }

constexpr BYTE kSignOption = 0x01;  // attribute option byte: a signed number

// The element pointer leads into the form's FIT, so a list of these is good only while the form's
// tables stand.
struct Field {
  const MdFitElement* element;
  WORD position, length;
};

// The record's fields: input/output items of kinds 1 to 3 in FIT order,
// laid out one after the other, each after its attribute part when the
// form has them.
std::vector<Field> fieldsOf(const MEDT* form) {
  std::vector<Field> out;
  WORD position = 0;
  const BYTE part = MdfAttributePartLength(form->definition);
  const auto* itt = reinterpret_cast<const MdIttElement*>(form->itt + 1);
  for (WORD i = 0; i < form->fit->elementCount; ++i) {
    const MdFitElement& f = form->fitElements[i];
    // Constants have no attribute record. They and kind 4 take no room in the record, so the
    // position does not move for them.
    if (!f.fie_shrtbl || (f.fie_shrtbl[2] >> 4) == 4) continue;
    // The position names the data, past the attribute part: with a part of 2 and lengths 5 and 3,
    // the fields stand at 2 and 9.
    position = static_cast<WORD>(position + part);
    out.push_back({&f, position, itt[i].it_aleng});
    position = static_cast<WORD>(position + itt[i].it_aleng);
  }
  return out;
}

// The low half of byte 2 is the type, the high half the kind; only type 1 also looks at the option
// byte.
char typeLetter(const BYTE* attr) {
  switch (attr[2] & 0x0F) {
    case 1: return (attr[6] & kSignOption) ? 'S' : 'U';
    case 2: return 'X';
    case 3: return 'N';
    case 4: return 'M';
    default: return ' ';
  }
}

bool writeLayout(const MEDT* form, const std::vector<Field>& fields, MpCheckBuffers& c) {
  const WORD partitions = form->fit->partitionCount;
  const size_t need = sizeof(MdLayoutHead) + fields.size() * sizeof(MdLayoutField) + partitions * sizeof(MdLayoutPartition);
  if (!c.layoutBuffer || c.layoutSize < need) return false;
  auto* out = static_cast<BYTE*>(c.layoutBuffer);
  std::memset(out, 0, need);
  MdLayoutHead head{};
  head.recordLength = MdfFormRecordLength(form);
  head.fieldCount = static_cast<WORD>(fields.size());
  head.partitionCount = partitions;
  std::memcpy(out, &head, sizeof head);
  BYTE* at = out + sizeof head;
  for (const Field& f : fields) {
    MdLayoutField entry{};
    entry.position = f.position;
    entry.length = f.length;
    entry.type = typeLetter(f.element->fie_shrtbl);
    std::memcpy(at, &entry, sizeof entry);
    at += sizeof entry;
  }
  for (WORD p = 0; p < partitions; ++p) {
    MdLayoutPartition entry{};
    for (size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].element->fie_pgno != p + 1) continue;
      // The index counts from 0 in the field list, so a partition without fields differs from one
      // starting at field 0 only by its count.
      if (!entry.fieldCount) entry.firstField = static_cast<WORD>(i);
      ++entry.fieldCount;
    }
    std::memcpy(at, &entry, sizeof entry);
    at += sizeof entry;
  }
  return true;
}

// An empty table succeeds but still needs a buffer; bytes past the table's length are left as they
// were.
bool copyTable(const MdTerm& table, void* buffer, WORD size) {
  if (!buffer || size < table.length) return false;
  if (table.length) std::memcpy(buffer, table.data, table.length);
  return true;
}

}  // namespace

LONG MdfCheckRecord(const MdRequestKey& key, MpFeedbackArea* feedback, void* record, MEDT* form, WCT* session) {
  MdFormView view;
  if (!form->fit || MdfFormViewOf(form->definition, form->work, &view) != 0)
    return MdfSetReturnCode(feedback->returnCode, 0x3232, 205), -1;  // "22": the tables are not there
  const std::vector<Field> fields = fieldsOf(form);
  MpCheckBuffers& c = feedback->check;
  if (form->flags & MD_MEDT_FIRST_KIND) {
    // A size of 0 means that the caller does not want this part. The codes are two ASCII
    // characters, so 0x4134 is "A4".
    if (c.layoutSize && !writeLayout(form, fields, c)) return MdfSetReturnCode(feedback->returnCode, 0x4134, 200), -1;
    if (c.attributeSize1 && !copyTable(view.terms[MD_TERM_ATTRTABLE1], c.attributeBuffer1, c.attributeSize1))
      return MdfSetReturnCode(feedback->returnCode, 0x4135, 201), -1;
    if (c.attributeSize2 && !copyTable(view.terms[MD_TERM_ATTRTABLE2], c.attributeBuffer2, c.attributeSize2))
      return MdfSetReturnCode(feedback->returnCode, 0x4135, 202), -1;
  }
  if (key.op.subOperation & 0x01) {
    const WORD length = MdfFormRecordLength(form);
    if (!record || feedback->optionItem < length) return MdfSetReturnCode(feedback->returnCode, 0x4136, 203), -1;
    auto* r = static_cast<BYTE*>(record);
    std::memset(r, session->recordBlank ? session->recordBlank : ' ', length);
    const MdTerm& values = view.terms[MD_TERM_INITIAL];
    for (const Field& f : fields) {
      const WORD at = be16(f.element->fie_bsctbl + MD_ITEM_INITIAL);
      // A field starting past the record is skipped, which also keeps the subtraction below from
      // wrapping.
      if (at == MD_NO_OFFSET || f.position >= length) continue;
      // The value is a length byte and its characters. Eight characters for a field of five are
      // cut to five; a shorter value leaves the blanks behind it.
      const WORD n = std::min<WORD>({values.data[at], f.length, static_cast<WORD>(length - f.position)});
      std::memcpy(r + f.position, values.data + at + 1, n);
    }
  }
  MdfSetReturnCode(feedback->returnCode, 0x3030, 204);
  return 0;
}
