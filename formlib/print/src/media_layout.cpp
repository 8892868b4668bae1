// The data layout of a form read through the reader: the name table of
// program names, the tree of the data layout list and its expansion into
// elements, one for every occurrence of every elementary item.
#include "media_layout.h"

#include <cstdlib>

namespace {

// Program names are section 2 of the text table: entries of an 8-byte key
// (the 6-character name first) and either a 16-byte name or, in the
// variable form, a kind byte, a length byte and that many bytes.
const int kProgramNameSection = 2;

struct NameEntry {
  const BYTE* name;
  const BYTE* text;
  DWORD length;
  BYTE flag;
};

// Calls f for every entry; -1 when an entry runs out of the table.
template <typename F>
int eachName(const PMedTable& t, bool variable, F f) {
  if (!t.has(0, 32)) return 0;
  DWORD at = t.u16(4 * kProgramNameSection);
  if (at == 0) return 0;
  while (t.has(at, 1)) {
    if (t.has(at, 4) && t.data[at] == 0xFF && t.data[at + 1] == 0xFF && t.data[at + 2] == 0xFF &&
        t.data[at + 3] == 0xFF)
      break;
    if (t.has(at, 2) && t.data[at] == 0xFF && t.data[at + 1] == 0xFF && !t.has(at + 2, 1)) break;
    NameEntry e{};
    e.name = t.data + at;
    if (variable) {
      if (!t.has(at, 10)) return -1;
      e.flag = t.data[at + 8];
      e.length = t.data[at + 9];
      if (!t.has(at + 10, e.length)) return -1;
      e.text = t.data + at + 10;
      at += 10 + e.length;
    } else {
      if (!t.has(at, 24)) return -1;
      e.text = t.data + at + 8;
      e.length = 16;
      at += 24;
    }
    f(e);
  }
  return 0;
}

}  // namespace

int pmed_BuildNameTable(PMedDef* m, const PMedTable& t, bool variable, const PMedLoadParams* load) {
  const bool unicode = load && load->recordCodeSystem == 16;
  DWORD count = 0, textBytes = 0;
  if (eachName(t, variable, [&](const NameEntry& e) {
        ++count;
        // Room for the whole name and its terminator, twice in UCS-2.
        textBytes += unicode ? 2 * e.length + 4 : e.length + 1;
      }) < 0)
    return -1;
  if (count == 0) return 0;
  if (count > 0xFFFF) return -1;
  const size_t head = sizeof(PMedProgramName) * count;
  auto* block = static_cast<BYTE*>(std::calloc(1, head + textBytes));
  if (!block) return -1;
  m->programNames = reinterpret_cast<PMedProgramName*>(block);
  char* text = reinterpret_cast<char*>(block + head);
  WORD n = 0;
  eachName(t, variable, [&](const NameEntry& e) {
    PMedProgramName& p = m->programNames[n++];
    std::memcpy(p.name, e.name, 6);
    DWORD length = e.length;
    if (!variable)  // the fixed form is padded with spaces or zero bytes
      while (length && (e.text[length - 1] == ' ' || e.text[length - 1] == 0)) --length;
    std::memcpy(text, e.text, length);
    text[length] = 0;
    const DWORD room = unicode ? 2 * e.length + 4 : e.length + 1;
    if (unicode && e.flag == 1) pmed_NameToUcs2(load, reinterpret_cast<BYTE*>(text), room, load->byteOrderSwitch);
    p.text = text;
    text += room;
  });
  m->programNameCount = n;
  return 0;
}

const char* pmed_ProgramName(const PMedDef* m, const char name[6]) {
  for (WORD i = 0; i < m->programNameCount; ++i)
    if (std::memcmp(m->programNames[i].name, name, 6) == 0) return m->programNames[i].text;
  return nullptr;
}

namespace {

const DWORD kMostElements = 0xFFFF;

struct Builder {
  PMedLayoutTree& t;
  const PMedDef* m;

  // Appends the elements of every occurrence of the children of `parent`.
  void visit(int parent, const SHORT* path, int depth) {
    for (int c = t.nodes[parent].firstChild; c >= 0; c = t.nodes[c].nextSibling) {
      const PMedLayoutNode& n = t.nodes[c];
      const int repetitions = n.occurs > 1 ? n.occurs : 1;
      for (int o = 0; o < repetitions; ++o) {
        SHORT next[3] = {path[0], path[1], path[2]};
        int d = depth;
        if (repetitions > 1 && d < 3) next[d++] = SHORT(o + 1);
        if (n.firstChild >= 0)
          visit(c, next, d);
        else
          element(c, next, d);
      }
    }
  }

  void element(int node, const SHORT* path, int depth) {
    if (t.elementCount >= t.capacity) return;
    PMedLayoutNode& n = t.nodes[node];
    PMedLayoutElement& e = t.elements[t.elementCount];
    e.number = WORD(t.elementCount);
    if (n.firstElement < 0) n.firstElement = LONG(t.elementCount);
    e.first = WORD(n.firstElement);
    std::memcpy(e.name, n.name, 6);
    e.programName = pmed_ProgramName(m, n.name);
    for (int i = 0; i < 4; ++i) e.path[i] = i < depth ? path[i] : -1;
    e.length = n.length;
    e.kind = n.kind;
    e.dataOffset = n.dataOffset;
    if (n.kind == 0x10) ++t.elementary;
    ++t.elementCount;
  }
};

}  // namespace

int pmed_BuildLayoutTree(PMedLayoutTree* t, const PMedTable& list, const PMedDef* m) {
  *t = PMedLayoutTree{};
  DWORD entries = 0;
  while (list.has(24 * entries, 24) && list.u16(24 * entries) != 0xFFFF) ++entries;
  if (entries == 0) return 0;
  t->nodes = static_cast<PMedLayoutNode*>(std::calloc(entries + 1, sizeof(PMedLayoutNode)));
  if (!t->nodes) return -1;
  t->nodeCount = entries + 1;
  PMedLayoutNode& root = t->nodes[0];
  root.parent = root.firstChild = root.lastChild = root.nextSibling = -1;
  root.total = 1;
  root.firstElement = -1;
  int previous = 0;
  for (DWORD i = 0; i < entries; ++i) {
    const BYTE* e = list.data + 24 * i;
    const int k = int(i + 1);
    PMedLayoutNode& n = t->nodes[k];
    std::memcpy(n.name, e + 16, 6);
    n.level = e[1];
    n.occurs = WORD(e[6] | e[7] << 8);
    n.length = WORD(e[2] | e[3] << 8);
    n.dataOffset = LONG(e[22] | e[23] << 8);
    n.kind = e[4] < 16 && e[5] == 0 && e[9] == 16 ? 0x10 : 0;
    n.firstChild = n.lastChild = n.nextSibling = -1;
    n.firstElement = -1;
    // Up from the previous node while the levels are deeper: a node of the
    // same level is a sibling, a shallower one the parent. The root (level
    // 0) takes the entries that no node holds.
    int p = previous;
    while (p != 0 && t->nodes[p].level > n.level) p = t->nodes[p].parent;
    if (p != 0 && t->nodes[p].level == n.level) p = t->nodes[p].parent;
    n.parent = p;
    PMedLayoutNode& parent = t->nodes[p];
    if (parent.lastChild >= 0)
      t->nodes[parent.lastChild].nextSibling = k;
    else
      parent.firstChild = k;
    parent.lastChild = k;
    const bool repeatedGroup = (e[4] & 0xF0) == 0x10 && e[5] != 0;
    n.repeated = repeatedGroup || parent.repeated;
    const unsigned long long own = n.occurs > 1 ? n.occurs : 1;
    const unsigned long long total = (parent.total > 1 ? parent.total : 1) * own;
    n.total = total > kMostElements + 1ull ? kMostElements + 1 : DWORD(total);
    previous = k;
  }
  // Every leaf gives one element per occurrence of itself and of every
  // repeated node above it; the count must fit the 16-bit element numbers.
  unsigned long long elements = 0;
  for (DWORD k = 1; k < t->nodeCount; ++k)
    if (t->nodes[k].firstChild < 0) elements += t->nodes[k].total;
  if (elements > kMostElements) {
    pmed_FreeLayoutTree(t);
    return -1;
  }
  t->capacity = DWORD(elements);
  t->elements = static_cast<PMedLayoutElement*>(std::calloc(elements ? elements : 1, sizeof(PMedLayoutElement)));
  if (!t->elements) {
    pmed_FreeLayoutTree(t);
    return -1;
  }
  const SHORT none[3] = {-1, -1, -1};
  Builder{*t, m}.visit(0, none, 0);
  return 0;
}

void pmed_FreeLayoutTree(PMedLayoutTree* t) {
  std::free(t->nodes);
  std::free(t->elements);
  *t = PMedLayoutTree{};
}

void pmed_LinkElement(PMedLayoutTree* t, PMedFieldHead* f, bool firstOccurrences) {
  const DWORD number = WORD(f->itemNumber);
  if (number == 0 || number >= t->elementCount) return;
  PMedLayoutElement& e = t->elements[number];
  const bool first = e.first == number;
  if (first != firstOccurrences) return;
  e.isField = 1;
  f->externalName = e.programName;
  f->parentNumber = SHORT(e.first);
  std::memcpy(f->elementPath, e.path, sizeof f->elementPath);
  if (first) {
    f->groupDataOffset = f->dataOffset;
    for (DWORD i = 0; i < t->elementCount; ++i)
      if (t->elements[i].first == number) t->elements[i].fieldDataOffset = f->dataOffset;
  } else {
    f->groupDataOffset = e.fieldDataOffset;
  }
}
