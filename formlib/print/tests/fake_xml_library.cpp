/*
 * Each entry counts its call in one shared static state, stores the call block through keep, and
 * only then lets answer fill in success or the refusal set for that call. Close stores nothing but
 * its count, so the block values of the call before it stay readable.
 */
#include "fake_xml_library.h"

#include <cstring>

namespace {

XmlFakeState state{};

int answer(XmlFakeCall call, DolpXmlCallBlock* block) {
  const char* status = state.refuse[call];
  if (!status[0]) {
    // Close is left out here, so it never touches the caller's file-name buffer.
    if (call != kXmlFakeClose && block->fileNameBuffer)
      std::strncpy(block->fileNameBuffer, state.fileName, block->fileNameSize - 1);
    block->result = call == kXmlFakeOpen ? 0 : 1;
    return 1;
  }
  std::memcpy(block->status, status, 2);
  block->detail = state.detail;
  std::strcpy(block->message, "refused by the test");
  return 0;
}

void keep(const DolpXmlCallBlock* block) {
  state.memorySize = block->memorySize;
  state.memory = block->memory;
  state.recordSize = block->recordSize;
  // A null record or value field leaves the bytes of an earlier call in the state.
  if (block->record) std::memcpy(state.form, block->record->formName, 8);
  if (block->valueField) std::memcpy(state.value, block->valueField, 16);
}

}  // namespace

ZUN_EXPORT XmlFakeState* xmlfake_state() { return &state; }

ZUN_EXPORT DWORD DolpXmlVersion(void) { return state.capabilities; }

ZUN_EXPORT DolpXmlHandle DolpXmlOpen(DolpXmlOpenRequest* request, DolpXmlCallBlock* call) {
  ++state.opens;
  state.request = *request;
  state.fileNameGiven = request->fileName != nullptr;
  state.openFileName[0] = 0;
  if (request->fileName) std::strncpy(state.openFileName, request->fileName, sizeof state.openFileName - 1);
  keep(call);
  return answer(kXmlFakeOpen, call) ? 7 : 0;
}

ZUN_EXPORT int DolpXmlRead(DolpXmlHandle, DolpXmlCallBlock* call, void*) {
  // A read with handOver set raises handOvers alone, so reads counts just the plain ones.
  if (call->handOver)
    ++state.handOvers;
  else
    ++state.reads;
  keep(call);
  return answer(kXmlFakeRead, call);
}

ZUN_EXPORT int DolpXmlWrite(DolpXmlHandle, DolpXmlCallBlock* call, const void*) {
  ++state.writes;
  keep(call);
  return answer(kXmlFakeWrite, call);
}

ZUN_EXPORT int DolpXmlClose(DolpXmlHandle, DolpXmlCallBlock* call) {
  ++state.closes;
  return answer(kXmlFakeClose, call);
}
