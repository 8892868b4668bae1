// A test XML library (module kind 36): it answers the status a test sets
// for each call, leaves the file name the test sets, and keeps what it
// received. Its state is reached through its xmlfake_state entry.
#pragma once

#include "q9tvmprc/q9tvmprc.h"

struct XmlFakeState {
  DWORD capabilities;  // DolpXmlVersion's answer
  char refuse[4][3];   // open, read, write, close: "" succeeds, else the status answered
  LONG detail;         // the detail code of a refusal
  char fileName[520];  // left in the file-name buffer after open, read and write
  // What the calls received.
  int opens, reads, writes, closes, handOvers;
  DolpXmlOpenRequest request;  // of the last open
  BYTE fileNameGiven;          // the last open named a file
  char openFileName[520];
  DWORD memorySize;  // of the last call
  BYTE* memory;
  DWORD recordSize;
  char form[8];
  char value[16];
};
enum XmlFakeCall { kXmlFakeOpen, kXmlFakeRead, kXmlFakeWrite, kXmlFakeClose };
using XmlFakeStateFn = XmlFakeState* (*)();
