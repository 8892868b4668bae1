// The data layout of a form read through the reader (from editions with bit
// 7): the name table of program names and the tree of the data layout
// list, expanded into one element per occurrence of every elementary item.
// The tree lives only while the media definition is built.
#pragma once

#include "reader_tables.h"

struct PMedLayoutNode {
  char name[6];
  BYTE level;
  bool repeated;  // this node or one above it is a repeated group
  WORD occurs;    // the entry's repetition count
  DWORD total;    // occurrences down the tree (the product of the counts)
  int parent, firstChild, lastChild, nextSibling;
  WORD length;
  BYTE kind;  // 0x10 elementary item
  LONG dataOffset;
  LONG firstElement;  // the element of its first occurrence, or -1
};

struct PMedLayoutElement {
  WORD number;
  WORD first;  // the element of the item's first occurrence
  char name[6];
  const char* programName;
  SHORT path[4];  // occurrence numbers of up to three repeated levels, ended by -1
  LONG fieldDataOffset;
  WORD length;
  BYTE kind;
  BYTE isField;  // a field is linked to it
  LONG dataOffset;
};

struct PMedLayoutTree {
  PMedLayoutNode* nodes;
  DWORD nodeCount;
  PMedLayoutElement* elements;
  DWORD elementCount;
  DWORD capacity;
  DWORD elementary;
};

// The name table from the text table's program names; 0 or -1.
int pmed_BuildNameTable(PMedDef* media, const PMedTable& table, bool variable, const PMedLoadParams* load);
// The program name of an item's 6-character name, or null.
const char* pmed_ProgramName(const PMedDef* media, const char name[6]);
// The tree and its elements from the data layout list; 0, or -1 without
// memory or when the elements do not fit 16-bit numbers.
int pmed_BuildLayoutTree(PMedLayoutTree* tree, const PMedTable& list, const PMedDef* media);
void pmed_FreeLayoutTree(PMedLayoutTree* tree);
// Links a field to the element of its item number: the program name, the
// first occurrence's number, the element path and the group data offset.
// Fields of first occurrences go first (firstOccurrences true), then the
// others, which take the data offset of their first occurrence's field.
void pmed_LinkElement(PMedLayoutTree* tree, PMedFieldHead* field, bool firstOccurrences);
