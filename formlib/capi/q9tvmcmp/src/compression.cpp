// The four entries on the caller's control block.
#include <cstring>

#include "decoder.h"
#include "encoder.h"
#include "q9tvmcmp/q9tvmcmp.h"
#include "record_buffer.h"

using namespace q9tvmcmp;

ZUN_EXPORT int WINAPI InitiateCompress(CompressControl* control) {
  if (control->recordLength > CMP_MAX_RECORD) return -1;
  return startBuffer(*control) ? 0 : -1;
}

ZUN_EXPORT int WINAPI Compress(CompressControl* control) {
  if (control->recordLength > CMP_MAX_RECORD || !prepareBuffer(*control)) return -1;
  const DWORD length = control->recordLength;
  // A length of 0 returns before the encoder and the copy, since previous may be null then.
  if (length == 0) return 0;
  const DWORD written = encodeRecord(control->record, control->previous, length, control->fillChar, control->data);
  // The record just coded becomes the reference for the next call, so the receiver has to decode
  // the records in the same order to hold the same bytes.
  std::memcpy(control->previous, control->record, length);
  return static_cast<int>(written);
}

ZUN_EXPORT int WINAPI Decompress(CompressControl* control) {
  if (control->recordLength > CMP_MAX_RECORD) return -1;
  // Checked before anything changes: a refused record leaves the previous
  // one in place for the next.
  if (!walkItems(control->data, control->dataLength, control->recordLength, nullptr)) return -2;
  if (!prepareBuffer(*control)) return -1;
  const DWORD held = control->heldLength;
  if (held == 0) return 0;
  // held equals the recordLength checked above, so this walk accepts the same items again. Bytes
  // that no item reaches keep the previous record's values, hence the copy of the whole record.
  walkItems(control->data, control->dataLength, held, control->previous);
  std::memcpy(control->record, control->previous, held);
  return static_cast<int>(held);
}

ZUN_EXPORT void WINAPI TerminateCompress(CompressControl* control) { releaseBuffer(*control); }
