// The file layer: open, read, write, seek and close by local path or URL
// through the file and URL API, with the reader's own open codes.
#include "reader.h"
#include "w32base/w32base.h"

namespace fdr {

// Wraps the Ura file calls for the reader. fcsopenfile turns a system error into one of the
// reader's negative codes through openErrorCode; read, write, seek and close return -1 instead and
// leave the system error in err, which may be null. closeRequestFile closes a request's file and
// resets its state.
int openErrorCode(DWORD error) {
  switch (error) {
    case 2: return -209;
    case 3: case 123: return -212;
    case 4: return -223;
    case 5: case 65: return -218;
    case 15: return -217;
    case 17: return -210;
    case 19: return -219;
    case 20: return -207;
    case 26: return -211;
    case 27: return -203;
    case 32: case 83: return -202;
    case 101: case 102: return -201;
    case 103: return -213;
    case 104: return -215;
    case 105: return -224;
    default: return -222;
  }
}

// Handle and state are cleared even when the close fails, so the request does not keep a stale
// handle; the error number is dropped.
bool closeRequestFile(FormDefRequest* q) {
  INT err = 0;
  const int r = fcsclose(q->handle, &err);
  q->handle = 0;
  q->openState = 0;
  return r == 0;
}

}  // namespace fdr

ZUN_EXPORT INT fccIsPmdFile(INT edition) {
  // Just the low byte counts: 0x010E is taken as 14.
  const BYTE e = BYTE(edition);
  return (e & 0x80) || e == 14 ? 1 : 0;
}

ZUN_EXPORT INT fcsopenfile(const char* name, INT mode, UraHandle* handle, INT* err, UraUrlOptions* options) {
  // Any mode other than the two below opens an existing file for reading. Both writing modes share
  // the file with nobody.
  DWORD access = GENERIC_READ, share = FILE_SHARE_READ, disposition = OPEN_EXISTING;
  if (mode == FCS_MODE_READWRITE) {
    access = GENERIC_READ | GENERIC_WRITE;
    share = 0;
  } else if (mode == FCS_MODE_CREATE) {
    access = GENERIC_READ | GENERIC_WRITE;
    share = 0;
    disposition = CREATE_ALWAYS;
  }
  const UraHandle h = UraCreateFile(name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr, options);
  if (h == URA_HANDLE_FAILED || h == URA_HANDLE_REFUSED) {
    // A refused handle sets no system error to rely on here, so 4 stands in and gives -223.
    const DWORD error = h == URA_HANDLE_FAILED ? GetLastError() : 4;
    if (err) *err = INT(error);
    return fdr::openErrorCode(error);
  }
  *handle = h;
  return 0;
}

ZUN_EXPORT INT fcsread(UraHandle handle, void* buffer, INT count, INT* err) {
  DWORD got = 0;
  if (count < 0) count = 0;
  if (!UraReadFile(handle, buffer, DWORD(count), &got, nullptr)) {
    if (err) *err = INT(GetLastError());
    return -1;
  }
  // A short count is no error; the caller has to compare it with what was asked for.
  return INT(got);
}

ZUN_EXPORT INT fcswrite(UraHandle handle, const void* buffer, INT count, INT* err) {
  if (count <= 0) return 0;
  DWORD put = 0;
  if (!UraWriteFile(handle, buffer, DWORD(count), &put, nullptr)) {
    if (err) *err = INT(GetLastError());
    return -1;
  }
  // A partial write returns the count written but also sets err to 112; if nothing was written the
  // result is -1.
  if (put < DWORD(count)) {
    if (err) *err = 112;
    return put == 0 ? -1 : INT(put);
  }
  return INT(put);
}

ZUN_EXPORT INT fcslseek(UraHandle handle, LONG offset, INT method, INT* err) {
  const DWORD pos = UraSetFilePointer(handle, offset, nullptr, DWORD(method));
  if (pos == 0xFFFFFFFFu) {
    if (err) *err = INT(GetLastError());
    return -1;
  }
  return INT(pos);
}

ZUN_EXPORT INT fcsclose(UraHandle handle, INT* err) {
  if (!UraCloseHandle(handle)) {
    if (err) *err = INT(GetLastError());
    return -1;
  }
  return 0;
}

ZUN_EXPORT INT fcsgetfileattr3(const char* name, DWORD* attributes, INT* result) {
  const DWORD a = GetFileAttributesA(name);
  if (attributes) *attributes = a;
  // Any failure gives 2, whatever its cause, and attributes then holds INVALID_FILE_ATTRIBUTES.
  const INT r = a == INVALID_FILE_ATTRIBUTES ? 2 : 0;
  if (result) *result = r;
  return r;
}
