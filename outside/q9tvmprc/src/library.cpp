// The library's five entries: documents by handle, the call block's
// buffers filled after every call, failures written into the call block.
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "document.h"
#include "q9tvmprc/q9tvmprc.h"

namespace {

using q9tvmprc::Document;
using q9tvmprc::Failure;

// Guards the table and the last handle, not the documents. Different documents can be used at the
// same time, but calls on one handle must not overlap, least of all with its close.
std::mutex tableLock;
std::map<DolpXmlHandle, std::unique_ptr<Document>> documents;
// Raised before it is used, so the first handle is 1 and 0 stays free to mean none.
DolpXmlHandle lastHandle = 0;

// The pointer stays good while other handles come and go, until DolpXmlClose takes this document
// out of the table.
Document* documentOf(DolpXmlHandle handle) {
  std::lock_guard<std::mutex> hold(tableLock);
  auto found = documents.find(handle);
  return found == documents.end() ? nullptr : found->second.get();
}

// Run at the start of each call that has a block, so an earlier failure does not linger; 00 stands
// for success.
void clearFailure(DolpXmlCallBlock* call) {
  call->status[0] = call->status[1] = '0';
  call->detail = 0;
  call->message[0] = 0;
}

// Its 0 serves both as the failed result of a call and as no handle from the open. A message is
// cut at 1039 bytes to leave room for the NUL.
int report(DolpXmlCallBlock* call, const Failure& failure) {
  std::memcpy(call->status, failure.status, 2);
  call->detail = failure.detail;
  std::strncpy(call->message, failure.message.c_str(), sizeof call->message - 1);
  call->message[sizeof call->message - 1] = 0;
  call->result = 0;
  return 0;
}

int badCall(DolpXmlCallBlock* call, const char* message) {
  return report(call, Failure{DOLPXML_STATUS_CALL, 0, message});
}

void copyOut(char* buffer, DWORD size, const std::string& text) {
  if (!buffer || size == 0) return;
  // The rest of the buffer is cleared too, so no part of a longer earlier name remains. A size of
  // 16 takes 15 bytes and a NUL.
  std::memset(buffer, 0, size);
  std::memcpy(buffer, text.data(), std::min<size_t>(text.size(), size - 1));
}

// The document's file name and the record's name into the caller's buffers.
void leaveNames(DolpXmlCallBlock* call, const Document& doc, const std::string* name) {
  copyOut(call->fileNameBuffer, call->fileNameSize, doc.file());
  if (name) copyOut(call->valueBuffer, call->valueSize, *name);
}

// The caller's fields have a fixed size and may be filled without a NUL, so the search stops at
// the size. Padding blanks are kept.
std::string bytesUpToNul(const char* text, size_t size) {
  if (!text) return std::string();
  return std::string(text, strnlen(text, size));
}

}  // namespace

ZUN_EXPORT DWORD DolpXmlVersion(void) {
  return DOLPXML_CAP_UNICODE | DOLPXML_CAP_VERSION_MODE | DOLPXML_CAP_OPTION38 | DOLPXML_CAP_OPTION37;
}

ZUN_EXPORT DolpXmlHandle DolpXmlOpen(DolpXmlOpenRequest* request, DolpXmlCallBlock* call) {
  if (!request || !call) return 0;
  clearFailure(call);
  const bool write = request->mode == DOLPXML_MODE_WRITE;
  if (!write && request->mode != DOLPXML_MODE_READ) return badCall(call, "The open names no read or write mode.");
  // A null and an empty file name both choose the memory block.
  const std::string file = request->fileName ? request->fileName : "";
  if (file.empty() && !call->memory) return badCall(call, "The open names neither a file nor a memory block.");
  const auto kind = q9tvmprc::codeKindOf(request->codeKind);
  // Only writing needs the code kind; when reading, the records name their own.
  if (write && !kind) return badCall(call, "The record code kind is not one the library converts.");
  auto doc = std::make_unique<Document>();
  Failure failure{};
  const bool started = write ? doc->startWrite(file, call->memory, call->memorySize, *kind,
                                               request->nameText ? request->nameText : "", &failure)
                             : doc->startRead(file, call->memory, call->memorySize, &failure);
  if (!started) return report(call, failure);
  call->result = 0;
  leaveNames(call, *doc, nullptr);
  // The document enters the table only after it has started, so a failed open leaves no handle
  // behind and its document is destroyed on return.
  std::lock_guard<std::mutex> hold(tableLock);
  const DolpXmlHandle handle = ++lastHandle;
  documents.emplace(handle, std::move(doc));
  return handle;
}

ZUN_EXPORT int DolpXmlRead(DolpXmlHandle handle, DolpXmlCallBlock* call, void* record) {
  if (!call) return 0;
  clearFailure(call);
  Document* doc = documentOf(handle);
  if (!doc) return badCall(call, "The handle names no document.");
  Failure failure{};
  // Stands before the mode test, so a document being written gets its new block through this entry
  // as well. The call succeeds with result 0, because no record was moved.
  if (call->handOver == 1) {
    if (!doc->takeBlock(call->memory, call->memorySize, &failure)) return report(call, failure);
    call->result = 0;
    leaveNames(call, *doc, nullptr);
    return 1;
  }
  if (doc->writing()) return badCall(call, "The document is being written.");
  if (!record && call->recordSize) return badCall(call, "No record area was given.");
  std::string name;
  size_t length = 0;
  if (!doc->read(static_cast<BYTE*>(record), call->recordSize, &name, &length, &failure)) return report(call, failure);
  call->result = 1;
  leaveNames(call, *doc, &name);
  return 1;
}

ZUN_EXPORT int DolpXmlWrite(DolpXmlHandle handle, DolpXmlCallBlock* call, const void* record) {
  if (!call) return 0;
  clearFailure(call);
  Document* doc = documentOf(handle);
  if (!doc) return badCall(call, "The handle names no document.");
  if (!doc->writing()) return badCall(call, "The document is being read.");
  // A null record is accepted with size 0 and is written as an empty record.
  if (!record && call->recordSize) return badCall(call, "No record was given.");
  const std::string form = call->record ? bytesUpToNul(call->record->formName, sizeof call->record->formName) : "";
  const std::string name = bytesUpToNul(call->valueField, DOLPXML_VALUE_SIZE);
  Failure failure{};
  if (!doc->write(form, name, static_cast<const BYTE*>(record), call->recordSize, &failure))
    return report(call, failure);
  call->result = 1;
  leaveNames(call, *doc, &name);
  return 1;
}

ZUN_EXPORT int DolpXmlClose(DolpXmlHandle handle, DolpXmlCallBlock* call) {
  if (!call) return 0;
  clearFailure(call);
  std::unique_ptr<Document> doc;
  {
    std::lock_guard<std::mutex> hold(tableLock);
    auto found = documents.find(handle);
    if (found == documents.end()) return badCall(call, "The handle names no document.");
    // Taken out under the lock but closed after it is released, so slow file work does not hold up
    // other handles. The handle is gone even when the close fails.
    doc = std::move(found->second);
    documents.erase(found);
  }
  Failure failure{};
  if (!doc->close(&failure)) return report(call, failure);
  return 1;
}
