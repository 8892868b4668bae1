// The XML back-end: XML outputs (printer model kind 16) write their records
// through the XML library (module kind 36) and read them back. Its device
// block DEVXML holds the library's binding, the document handle, the open
// request (block 1), the call block (block 2) and the buffers the library
// leaves the file name and the record's name in.
#pragma once

#include "engine.h"
#include "q9tvmprc/q9tvmprc.h"

using XmlVersionFn = DWORD (*)();
using XmlOpenFn = DolpXmlHandle (*)(DolpXmlOpenRequest*, DolpXmlCallBlock*);
using XmlReadFn = int (*)(DolpXmlHandle, DolpXmlCallBlock*, void*);
using XmlWriteFn = int (*)(DolpXmlHandle, DolpXmlCallBlock*, const void*);
using XmlCloseFn = int (*)(DolpXmlHandle, DolpXmlCallBlock*);

struct XmlEntries {
  XmlOpenFn open;
  XmlReadFn read;
  XmlWriteFn write;
  XmlCloseFn close;
  XmlVersionFn version;  // optional
};

struct DEVXML {
  MpDeviceHead head;       // tag "DEVXML"
  void* blockHandle;       // of the private heap's block
  EXMPTBL* module;         // the output's module context
  HMODULE library;         // the XML library
  DolpXmlHandle document;  // 0: no document started
  XmlEntries entries;
  DolpXmlOpenRequest request;  // block 1
  DolpXmlCallBlock call;       // block 2
  char fileName[DOLPXML_FILE_NAME_SIZE];
  char value[DOLPXML_VALUE_SIZE];
  char lastPath[DOLPXML_FILE_NAME_SIZE];  // the name the library answered last, and its bare form
  char lastBare[DOLPXML_FILE_NAME_SIZE];
  DWORD capabilities;                         // DolpXmlVersion's word, 0 without it
  char traceText[DOLPXML_MESSAGE_SIZE + 32];  // the library's message in the error trace
};

// The seam's entries (MpXmlRoutines).
MpDeviceHead* mpxml_open(MpStatusContext* s, DITBL* d);
int mpxml_close(MpStatusContext* s, DITBL* d, MpDeviceHead* block);
int mpxml_read(MpStatusContext* s, DITBL* d, MpDeviceHead* block);
int mpxml_write(MpStatusContext* s, DITBL* d, MpDeviceHead* block);
int mpxml_getinf(MpStatusContext* s, DITBL* d, MpDeviceHead* block);
const MpXmlRoutines* mpXmlRoutines();

// Steps of the open, the starts and the close.
DEVXML* mpxml_GetSpace(MpStatusContext* s, DITBL* d);
void mpxml_FreeSpace(DEVXML* x);
int mpxml_LoadXml(MpStatusContext* s, DITBL* d, DEVXML* x);
int mpxml_LoadXmlLib(MpStatusContext* s, DITBL* d, DEVXML* x);
int mpxml_GetXmlAdr(MpStatusContext* s, DITBL* d, DEVXML* x);
void mpxml_FillRequest(const MpXmlInfo& info, DEVXML* x);
int mpxml_start(MpStatusContext* s, DITBL* d, DEVXML* x);
int mpxml_setmem(MpStatusContext* s, DITBL* d, DEVXML* x);
int mpxml_start2(MpStatusContext* s, DITBL* d, DEVXML* x);
int mpxml_EndXml(MpStatusContext* s, DITBL* d, DEVXML* x);
// The library's status characters as the engine's status word.
DWORD mpxml_MapStatus(const char status[2]);
