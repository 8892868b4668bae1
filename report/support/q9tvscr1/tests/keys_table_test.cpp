// Keys and section text through the exports, one table: each row opens a
// small script, runs its operations, compares what they answered (results
// with states, values as text) and, when given, the file written back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "q9tvscr1/script.h"

namespace {

namespace fs = std::filesystem;

// Runs the exports against real files in a "keys" folder below ZUN_HOME, which must be set. Small
// helpers turn each answer into text: r gives "result:state", and the reading helpers give the
// value or the state in angle brackets, so "<6>" is a failed read that left state 6. A row's
// lambda joins these texts with bars for a single comparison. The state belongs to the handle and
// is replaced by the next operation, so it must be read right after the call it describes.
fs::path folder() { return fs::path(std::getenv("ZUN_HOME")) / "keys"; }

// Binary mode keeps the bytes of a row as they are, two-byte characters and bare \n included. The
// temporary stream closes at the end of the statement, so the file is complete before the script
// is opened.
void writeFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Binary mode keeps \r\n visible to the comparison. A file that can't be opened reads as an empty
// string and so shows up as a mismatch.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Passes no buffer because only the state number is wanted, not its text.
std::string state(PrScriptHandle h) { return std::to_string(PrScriptGetLastError(h, nullptr, 0)); }
// A result and the state it left.
std::string r(PrScriptHandle h, int result) { return std::to_string(result) + ":" + state(h); }

// The size handed to the export is separate from the real buffer so that rows can try small ones;
// it must not exceed 256. The text is built from the returned length, not up to a NUL.
std::string val(PrScriptHandle h, int section, int key, const char* name = nullptr, DWORD options = 0, int size = 256) {
  char buffer[256];
  int n = PrScriptGetKeyValue(h, section, key, name, buffer, size, options);
  return n < 0 ? "<" + state(h) + ">" : std::string(buffer, n);
}

// Mode 0 reads the first line and mode 1 the next one. The end flag starts at -1, so an export
// that failed to set it would show as END instead of passing unnoticed.
std::string line(PrScriptHandle h, int section, int mode, DWORD options = 0) {
  char buffer[64];
  int end = -1;
  int n = PrScriptGetLine(h, section, buffer, sizeof buffer, mode, options, &end);
  if (n < 0) return "<" + state(h) + ">";
  return end ? "END" : std::string(buffer, n);
}

// The export returns the address 1 as its mark for the end of a section, which must be recognized
// before the pointer is read as text. The end flag is appended, so "title=t0" is the line
// "title=t" with flag 0.
std::string address(PrScriptHandle h, int section, int mode) {
  int end = -1;
  const char* text = PrScriptGetLineAddr(h, section, mode, 0, &end);
  if (!text) return "<" + state(h) + ">";
  if (text == reinterpret_cast<const char*>(1)) return "END" + std::to_string(end);
  return text + std::to_string(end);
}

// Comparing the counted text with the buffer read as a C string proves that the NUL stands exactly
// at the returned length. The size must not exceed 128.
std::string data(PrScriptHandle h, int section, int size, DWORD options) {
  char buffer[128];
  int n = PrScriptGetSectionData(h, section, buffer, size, options);
  if (n < 0) return "<" + state(h) + ">";
  return std::string(buffer, n) == buffer ? std::string(buffer, n) : "<not NUL-terminated>";
}

// Opens a second script beside the row's own. The caller must close the handle, and each call
// overwrites the same file.
PrScriptHandle other(const std::string& bytes) {
  writeFile(folder() / "other.zun", bytes);
  return PrScriptOpen((folder() / "other.zun").string().c_str(), 0);
}

// Taking a braced list matters: its elements are evaluated from left to right, while the order of
// ordinary function arguments is not fixed. The rows rely on this, since later operations see the
// effects of earlier ones.
std::string join(std::initializer_list<std::string> parts) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "|") + p;
  return out;
}

// The operations are a plain function pointer, so a row's lambda can't capture anything and works
// only through the handle it gets.
struct Row {
  const char* what;
  const char* script;
  std::string (*act)(PrScriptHandle);
  const char* observed;
  const char* written;  // the file after a write-back; null: closed without writing
};

// Rows don't depend on each other, as the script file is written anew for each one.
const Row kRows[] = {
    {"value forms in a section with comments",
     "[PRINTER]\nPRTNAME     \"PDF Printer\"  # default\nPRTDEV \"a # b\" # c\nPRTDRV \"open # x\n",
     [](PrScriptHandle h) {
       // The same value is read with different options. With 0x8 the comment goes but the two
       // blanks before it stay; adding 0x2 trims them, and adding 0x1 removes the quotes. With 0x9
       // the closing quote survives because blanks still follow it. A # inside quotes, even
       // unclosed ones, starts no comment.
       return join({val(h, 1, 2, nullptr, 0xB), val(h, 1, 2), val(h, 1, 2, nullptr, 0xA), val(h, 1, 2, nullptr, 0x8),
                    val(h, 1, 2, nullptr, 0x9), val(h, 1, 3, nullptr, 0xB), val(h, 1, 1, nullptr, 0xB)});
     },
     "PDF Printer|\"PDF Printer\"  # default|\"PDF Printer\"|\"PDF Printer\"  |PDF Printer\"  |a # b|open # x",
     nullptr},
    {"buffer sizes and two-byte characters",
     "[JOB]\ntitle=ab\x82\xa0"
     "c\n",
     [](PrScriptHandle h) {
       // The size counts the final NUL, so size 1 has no room for text and fails. At size 4 three
       // bytes would fit, but the third is the first half of a two-byte character, so only "ab"
       // comes back; size 5 returns the whole character.
       return join({val(h, 9, 0, nullptr, 0, 1), val(h, 9, 0, nullptr, 0, 2), val(h, 9, 0, nullptr, 0, 3),
                    val(h, 9, 0, nullptr, 0, 4), val(h, 9, 0, nullptr, 0, 5), val(h, 9, 0, nullptr, 0, 6)});
     },
     "<10>|a|ab|ab|ab\x82\xa0|ab\x82\xa0"
     "c",
     nullptr},
    {"empty values when setting", "[ENVIRONMENT]\nMEDNAME a\n",
     [](PrScriptHandle h) {
       // Sections 0 and 5 refuse a value that is empty once blanks and comment are gone, unless
       // quoting turns it into "". Section 8 accepts it and writes "JOB-PRTMODE=". The refused
       // call on section 5 still leaves its header in the file, while the null value for section 9
       // leaves nothing.
       return join(
           {r(h, PrScriptSetKeyValue(h, 0, 2, nullptr, "", 0)), r(h, PrScriptSetKeyValue(h, 0, 2, nullptr, "  # x", 0)),
            r(h, PrScriptSetKeyValue(h, 0, 2, nullptr, "", PRSCRIPT_SET_QUOTE)),
            r(h, PrScriptSetKeyValue(h, 8, 0, nullptr, "", 0)), r(h, PrScriptSetKeyValue(h, 5, 1, nullptr, " ", 0)),
            r(h, PrScriptSetKeyValue(h, 9, 0, nullptr, nullptr, 0))});
     },
     "-1:10|-1:10|0:0|0:0|-1:10|-1:10",
     "[ENVIRONMENT]\r\nMEDNAME a\r\nMEDDIR      \"\"\r\n[DB CONNECT]\r\n[PRPRINT FLAG]\r\nJOB-PRTMODE=\r\n"},
    {"an existing key is replaced in place, a new one appended after the comments",
     "[ENVIRONMENT]\nMEDNAME a\nMEDDIR b\n# end\n[JOB]\ntitle=t\n",
     [](PrScriptHandle h) {
       // A given name takes precedence over the key number, which is 0 here. NEWKEY is in no key
       // list and is still accepted as an added key.
       return join({r(h, PrScriptSetKeyValue(h, 0, 1, nullptr, "x", 0)),
                    r(h, PrScriptSetKeyValue(h, 0, 0, "ZUNDIR", "y", 0)),
                    r(h, PrScriptSetKeyValue(h, 0, 0, "NEWKEY", "z", 0)), val(h, 0, 0, "NEWKEY")});
     },
     "0:0|0:0|0:0|z",
     "[ENVIRONMENT]\r\nMEDNAME     x\r\nMEDDIR b\r\n# end\r\nZUNDIR      y\r\nNEWKEY      z\r\n[JOB]\r\ntitle=t\r\n"},
    {"generated line forms", "[ENVIRONMENT]\n[PRINTER]\n[JOB]\n",
     [](PrScriptHandle h) {
       // In sections 0 and 1 names are padded to 12 columns; GROUPITEMDATA has 13 characters and
       // gets one blank. A value ends at its first line break, and its leading blanks are lost
       // unless quoted, whereas section 9 keeps them. Quoting doesn't double existing quotes, and
       // a lone quote becomes "". A value starting with a comma follows MAPINFO FORMKIND directly.
       return join({r(h, PrScriptSetKeyValue(h, 0, 50, nullptr, "g", 0)),
                    r(h, PrScriptSetKeyValue(h, 0, 1, nullptr, "  lead\r\nnext", 0)),
                    r(h, PrScriptSetKeyValue(h, 0, 2, nullptr, "  lead", PRSCRIPT_SET_QUOTE)),
                    r(h, PrScriptSetKeyValue(h, 0, 3, nullptr, "\"", PRSCRIPT_SET_QUOTE)),
                    r(h, PrScriptSetKeyValue(h, 0, 4, nullptr, "\"q\"", PRSCRIPT_SET_QUOTE)),
                    r(h, PrScriptSetKeyValue(h, 1, 10, nullptr, ",A4=\"x\"", 0)),
                    r(h, PrScriptSetKeyValue(h, 9, 0, nullptr, "  sp", 0)),
                    r(h, PrScriptSetKeyValue(h, 9, 1, nullptr, "a\nb", PRSCRIPT_SET_QUOTE))});
     },
     "0:0|0:0|0:0|0:0|0:0|0:0|0:0|0:0",
     "[ENVIRONMENT]\r\nGROUPITEMDATA g\r\nMEDNAME     lead\r\nMEDDIR      \"  lead\"\r\nMEDSUF      \"\"\r\n"
     "DATAFILE    \"q\"\r\n[PRINTER]\r\nMAPINFO FORMKIND,A4=\"x\"\r\n[JOB]\r\ntitle=  sp\r\ncomment=\"a\"\r\n"},
    {"the line cursor", "[ENVIRONMENT]\nMEDNAME a\nMEDDIR b\n[JOB]\ntitle=t\n",
     [](PrScriptHandle h) {
       // A change to the section being read cancels its cursor, so asking for the next line gives
       // state 11 until mode 0 starts again. Mode 2 is refused with 10, and a missing section
       // gives 5.
       std::string before = join({line(h, 0, 0), line(h, 0, 1)});
       PrScriptSetKeyValue(h, 0, 1, nullptr, "x", 0);
       std::string after = join({line(h, 0, 1), line(h, 0, 0)});
       PrScriptSetKeyValue(h, 9, 0, nullptr, "u", 0);  // another section keeps the cursor
       std::string kept = line(h, 0, 1);
       address(h, 0, 0);  // the other operation's cursor cancels this one
       return join({before, after, kept, line(h, 0, 1), line(h, 0, 2), line(h, 4, 0)});
     },
     "MEDNAME a|MEDDIR b|<11>|MEDNAME     x|MEDDIR b|<11>|<10>|<5>", nullptr},
    {"line addresses and the end of a section", "[JOB]\ntitle=t\n",
     [](PrScriptHandle h) {
       // Asking again after the end keeps answering the end instead of failing or starting over.
       return join(
           {address(h, 9, 0), address(h, 9, 1), address(h, 9, 1), line(h, 9, 0), line(h, 9, 1), address(h, 11, 0)});
     },
     "title=t0|END1|END1|title=t|END|<5>", nullptr},
    {"empty lines skipped by the caller's options", "[SQL RH]\n   \n\x82\xa0x\n# c\n",
     [](PrScriptHandle h) {
       // Skipping applies to what the other options leave of a line. With 0x4 alone the line of
       // three blanks is returned; 0x6 trims it to nothing and skips it. With 0xE the comment line
       // becomes empty as well, so the next read reaches the end.
       return join(
           {line(h, 6, 0, 0x4), line(h, 6, 0, 0x6), line(h, 6, 1, 0x6), line(h, 6, 0, 0xE), line(h, 6, 1, 0xE)});
     },
     "   |\x82\xa0x|# c|\x82\xa0x|END", nullptr},
    {"deleting keys", "[JOB]\ntitle=1\n; c\ntitle=2\nTITLE=3\ncomment=k\n",
     [](PrScriptHandle h) {
       // One call removes all three title lines, whatever their case, and keeps the comment
       // between them. A key or section that isn't there counts as success, but free-text section
       // 7 refuses with 10.
       return join({r(h, PrScriptDeleteKey(h, 9, 0, nullptr)), r(h, PrScriptDeleteKey(h, 9, 0, "nosuch")),
                    r(h, PrScriptDeleteKey(h, 9, 99, nullptr)), r(h, PrScriptDeleteKey(h, 11, 0, nullptr)),
                    r(h, PrScriptDeleteKey(h, 9, 0, "  ")), r(h, PrScriptDeleteKey(h, 7, 0, nullptr)), val(h, 9, 0),
                    val(h, 9, 1)});
     },
     "0:0|0:0|0:0|0:0|0:0|-1:10|<6>|k", "[JOB]\r\n; c\r\ncomment=k\r\n"},
    {"multi-valued keys",
     "[PRINTER]\nMAPFONT \"a\" \"b\"\n[Ostrav FAX]\nSENDER=me\n[FAX]\nRECEIVER0003=x\n[NOTES]\n[EMAIL]\ntext=hi\n",
     [](PrScriptHandle h) {
       // RECEIVER0007 is reported present although the file holds only RECEIVER0003, so the digits
       // don't count in this question. Presence may be asked of a multi-valued key, but reading or
       // setting it as a single value is refused with 10.
       return join({r(h, PrScriptIsKeyExist(h, 15, 0, "RECEIVER0007")), r(h, PrScriptIsKeyExist(h, 15, 1, nullptr)),
                    r(h, PrScriptIsKeyExist(h, 13, 0, "RECEIVER0007")), r(h, PrScriptIsKeyExist(h, 17, 6, nullptr)),
                    r(h, PrScriptIsKeyExist(h, 23, 0, "TEXT")), r(h, PrScriptIsKeyExist(h, 1, 0, "MAPFONT")),
                    r(h, PrScriptIsKeyExist(h, 1, 0, "mapfont")), val(h, 1, 6), val(h, 23, 0, "Text"),
                    val(h, 15, 0, "RECEIVER0003"), r(h, PrScriptSetKeyValue(h, 15, 1, nullptr, "y", 0)),
                    r(h, PrScriptSetKeyValue(h, 23, 0, "text", "y", 0))});
     },
     "1:0|1:0|0:6|0:6|1:0|1:0|0:6|<10>|<10>|<10>|-1:10|-1:10", nullptr},
    {"names and numbers of keys", "[ENVIRONMENT]\nMEDNAME a\n[SQL]\nselect\n[JOB]\ntitle=t\n[DATA FORMAT]\nITEM1 v\n",
     [](PrScriptHandle h) {
       // Blanks and a trailing comment are cut from a given name. A shortened name doesn't match,
       // and case counts in sections 0 and 3 but not in 9. Number 51 is one past the last key of
       // section 0, and section 3 has no numbered keys, so both give 10.
       return join({val(h, 0, 0, " MEDNAME # c"), val(h, 0, 0, "mEdNaMe"), val(h, 0, 0, "MEDNAM"),
                    val(h, 9, 0, "TITLE"), val(h, 9, 0, "\tTitle ;x"), val(h, 0, 51), val(h, 0, -1), val(h, 0, 0, ""),
                    val(h, 3, 0), val(h, 3, 0, "ITEM1"), val(h, 3, 0, "item1"), val(h, 7, 0, "x"), val(h, 38, 0),
                    val(h, 11, 0), r(h, PrScriptIsKeyExist(h, 11, 0, nullptr))});
     },
     "a|<6>|<6>|t|t|<10>|<10>|<10>|<10>|v|<6>|<10>|<10>|<5>|-1:5", nullptr},
    {"reading with a presence answer, setting or deleting", "[JOB]\ntitle=t\ncomment=c\n",
     [](PrScriptHandle h) {
       // The filled buffer shows that a missing key leaves the caller's memory alone. In the
       // set-or-delete calls an empty or null value deletes the key, so only printmode is left in
       // the file.
       char buffer[16] = "untouched";
       std::string absent = r(h, PrScriptIsKeyExistAndGetKeyValue(h, 9, 2, buffer, sizeof buffer, 0)) + buffer;
       std::string found = r(h, PrScriptIsKeyExistAndGetKeyValue(h, 9, 0, buffer, sizeof buffer, 0)) + buffer;
       return join({absent, found, r(h, PrScriptIsKeyExistAndGetKeyValue(h, 9, 0, buffer, 1, 0)),
                    r(h, PrScriptSetOrDeleteKeyValue(h, 9, 1, "", 0)),
                    r(h, PrScriptSetOrDeleteKeyValue(h, 9, 0, nullptr, 0)),
                    r(h, PrScriptSetOrDeleteKeyValue(h, 9, 2, "p", 0))});
     },
     "0:6untouched|1:0t|-1:10|0:0|0:0|0:0", "[JOB]\r\nprintmode=p\r\n"},
    {"section text", "[ENVIRONMENT]\n  MEDNAME a  # c\n\n# only\nMEDDIR b\n",
     [](PrScriptHandle h) {
       // The size of 38 is 18 + 2 + 8 + 10 bytes, line ends included and the NUL not. "MEDNAME a"
       // with its line end takes 11 bytes and fits size 12; at 11 the whole line end is dropped
       // rather than split.
       return join({r(h, PrScriptGetSectionDataSize(h, 0)), data(h, 0, 128, 0), data(h, 0, 128, 0x2),
                    data(h, 0, 128, 0xE), data(h, 0, 12, 0xE), data(h, 0, 11, 0xE), data(h, 0, 1, 0),
                    data(h, 9, 128, 0), r(h, PrScriptGetSectionDataSize(h, 9))});
     },
     "38:0|  MEDNAME a  # c\r\n\r\n# only\r\nMEDDIR b\r\n|MEDNAME a  # c\r\n\r\n# only\r\nMEDDIR b\r\n|"
     "MEDNAME a\r\nMEDDIR b\r\n|MEDNAME a\r\n|MEDNAME a|<10>|<5>|-1:5",
     nullptr},
    {"replacing a section's text", "[ENVIRONMENT]\nMEDNAME a\n[JOB]\ntitle=t\n[SQL]\nold\n",
     [](PrScriptHandle h) {
       // New text is accepted or refused as a whole: MEDDIR without a value gives 13, and MEDNAME
       // keeps its old value. Empty text empties the section but keeps its header. \r, \n and \r\n
       // each end a line. The file comes out in section number order, so SQL now precedes JOB.
       return join({r(h, PrScriptSetSectionData(h, 0, nullptr, 0)),
                    r(h, PrScriptSetSectionData(h, 0, "MEDNAME x\r\nMEDDIR\r\n", 0)), val(h, 0, 1),
                    r(h, PrScriptSetSectionData(h, 9, "", 0)), r(h, PrScriptIsSectionExist(h, 9)), val(h, 9, 0),
                    r(h, PrScriptSetSectionData(h, 7, "a\rb\n\nc\r\n", 0)),
                    r(h, PrScriptSetSectionData(h, 1, "PRTNAME p", 0)), val(h, 1, 2)});
     },
     "-1:10|-1:13|a|0:0|1:0|<6>|0:0|0:0|p",
     "[ENVIRONMENT]\r\nMEDNAME a\r\n[PRINTER]\r\nPRTNAME p\r\n[SQL]\r\na\r\nb\r\n\r\nc\r\n[JOB]\r\n"},
    {"deleting a section keeps the unknown section after it", "[DB CONNECT]\nDBNAME x\n[NEW SECTION]\nkept\n[JOB]\n",
     [](PrScriptHandle h) {
       // Deleting a missing section succeeds, while 38 is past the last section number and gives
       // 10.
       return join({r(h, PrScriptDeleteSection(h, 5)), r(h, PrScriptDeleteSection(h, 11)),
                    r(h, PrScriptIsSectionExist(h, 5)), val(h, 5, 1), r(h, PrScriptDeleteSection(h, 38))});
     },
     "0:0|0:0|0:5|<5>|-1:10", "[NEW SECTION]\r\nkept\r\n[JOB]\r\n"},
    {"adding a section's lines from a handle", "[JOB]\ntitle=t\n",
     [](PrScriptHandle h) {
       // Adding a section to itself doubles its lines once. The failure caused by the unknown
       // handle is recorded on the target. Copying section 2, which the source doesn't have, still
       // creates it empty in the target.
       PrScriptHandle o = other("[DATA FORMAT]\nA 1\n");
       std::string out =
           join({r(h, PrScriptAddSectionData(h, 3, 0, o, 3, 0)), val(h, 3, 0, "A"),
                 r(h, PrScriptAddSectionData(h, 9, 0, h, 9, 0)), r(h, PrScriptAddSectionData(h, 9, 0, 424242, 9, 0)),
                 state(-1), r(h, PrScriptAddSectionData(h, 2, 0, o, 2, 0)), r(h, PrScriptIsSectionExist(h, 2))});
       PrScriptClose(o, 0);
       return out;
     },
     "0:0|1|0:0|-1:14|0|0:0|1:0", "[DATA FORMAT RH]\r\n[DATA FORMAT]\r\nA 1\r\n[JOB]\r\ntitle=t\r\ntitle=t\r\n"},
    {"adding a last line", "[JOB]\n",
     [](PrScriptHandle h) {
       // Only the first line of the given text is added. A missing section is created, and the
       // ENVIRONMENT header remains even though its line was refused with 13.
       return join({r(h, PrScriptAddLastLine(h, 9, nullptr, 0)), r(h, PrScriptAddLastLine(h, 9, "title=x\r\nrest", 0)),
                    val(h, 9, 0), r(h, PrScriptAddLastLine(h, 21, "Folder=f", 0)), val(h, 21, 0),
                    r(h, PrScriptAddLastLine(h, 0, "MEDDIR", 0))});
     },
     "-1:10|0:0|x|0:0|f|-1:13", "[ENVIRONMENT]\r\n[JOB]\r\ntitle=x\r\n[FILE]\r\nFolder=f\r\n"},
    {"renaming to a name that exists changes nothing", "[DATA FORMAT]\nA 1\nB 2\n",
     [](PrScriptHandle h) {
       // The new name is trimmed before the check, so " B " collides with B.
       return join({r(h, PrScriptRenameKey(h, 3, "A", " B ", 0)), val(h, 3, 0, "A")});
     },
     "-2:16|1", "[DATA FORMAT]\r\nA 1\r\nB 2\r\n"},
    {"renaming keys", "[DATA FORMAT]\nA 1\nB 2\nA 3\n[JOB]\ntitle=t\n",
     [](PrScriptHandle h) {
       // Section 9 is refused, while a missing section or key answers 0. Renaming A leaves a
       // single C line with the first value, 1; the second A line is gone from the file.
       return join({r(h, PrScriptRenameKey(h, 9, "title", "x", 0)), r(h, PrScriptRenameKey(h, 2, "A", "C", 0)),
                    r(h, PrScriptRenameKey(h, 3, "Z", "C", 0)), r(h, PrScriptRenameKey(h, 3, nullptr, "C", 0)),
                    r(h, PrScriptRenameKey(h, 3, "A", " ", 0)), r(h, PrScriptRenameKey(h, 3, "A", "C", 0)),
                    val(h, 3, 0, "C"), val(h, 3, 0, "A")});
     },
     "-1:10|0:5|0:6|-1:10|-1:10|1:0|1|<6>", "[DATA FORMAT]\r\nC           1\r\nB 2\r\n[JOB]\r\ntitle=t\r\n"},
    {"copying key values", "[JOB]\ntitle=t\n",
     [](PrScriptHandle h) {
       // The source options shape the value before the target's quoting is applied: 0xB yields q
       // v, which is then written bare or quoted, while 0 copies quotes and comment along. A
       // missing source key sets state 6 on the target and leaves the source's state at 0.
       PrScriptHandle o = other("[ENVIRONMENT]\nMEDNAME \"q v\"  # c\n[SQL]\nx\n[JOB]\ncomment=c\n");
       std::string out = join({r(h, PrScriptCopyKeyValue(h, 9, 1, nullptr, 0, o, 0, 1, nullptr, 0xB)),
                               r(h, PrScriptCopyKeyValue(h, 9, 2, nullptr, PRSCRIPT_SET_QUOTE, o, 0, 1, nullptr, 0xB)),
                               r(h, PrScriptCopyKeyValue(h, 9, 3, nullptr, 0, o, 9, 1, nullptr, 0)),
                               r(h, PrScriptCopyKeyValue(h, 9, 4, nullptr, 0, o, 0, 2, nullptr, 0)), state(o),
                               r(h, PrScriptCopyKeyValue(h, 9, 4, nullptr, 0, o, 11, 0, nullptr, 0)),
                               r(h, PrScriptCopyKeyValue(h, 9, 4, nullptr, 0, 424242, 0, 0, nullptr, 0)),
                               r(h, PrScriptCopyKeyValue(h, 9, 4, nullptr, 0, o, 7, 0, nullptr, 0)),
                               r(h, PrScriptCopyKeyValue(h, 9, 0, nullptr, 0, h, 9, 0, nullptr, 0)),
                               r(h, PrScriptCopyKeyValue(h, 21, 0, nullptr, 0, o, 0, 1, nullptr, 0))});
       PrScriptClose(o, 0);
       return out;
     },
     "1:0|1:0|1:0|0:6|0|0:5|-1:14|-1:10|1:0|1:0",
     "[JOB]\r\ntitle=t\r\ncomment=q v\r\nprintmode=\"q v\"\r\ndelabnormaljob=c\r\n[FILE]\r\n"
     "Folder=\"q v\"  # c\r\n"},
    {"every operation starts with a clear state", "[JOB]\ntitle=t\n",
     [](PrScriptHandle h) {
       // Failures alternate with successes, so a state left over from the call before would show.
       return join({val(h, 9, 0, "nosuch"), r(h, PrScriptIsSectionExist(h, 9)), r(h, PrScriptIsSectionExist(h, 10)),
                    val(h, 9, 0), state(h)});
     },
     "<6>|1:0|0:5|t|0", nullptr},
    {"an unparsed line in a fax section", "[FAX]\nRECEIVER0001=a\n",
     [](PrScriptHandle h) {
       // With this option a line for a multi-valued key can be added, and it reaches the file, but
       // the receiver count stays at 1.
       return join({r(h, PrScriptSetKeyValue(h, 15, 0, "RECEIVER0002", "b", PRSCRIPT_SET_UNPARSED)),
                    r(h, PrScriptGetRECEIVERCount(h, 15))});
     },
     "0:0|1:0", "[FAX]\r\nRECEIVER0001=a\r\nRECEIVER0002=b\r\n"},
};

// The folder is cleared at the start and not at the end, so the last files remain for inspection
// after a failure.
TEST(KeysAndSectionText, EveryRowOfTheTable) {
  fs::remove_all(folder());
  fs::create_directories(folder());
  const fs::path path = folder() / "t.zun";
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    writeFile(path, row.script);
    PrScriptHandle h = PrScriptOpen(path.string().c_str(), 0);
    // Stops the whole test, since nothing below works without a handle. A wrong answer only marks
    // the row as failed, and the remaining rows still run.
    ASSERT_NE(h, PRSCRIPT_NO_HANDLE);
    EXPECT_EQ(row.act(h), row.observed);
    if (row.written) {
      // The file is read only after a successful close, because that is when the changes are
      // written. Scripts go in with \n and are expected back with \r\n.
      ASSERT_EQ(PrScriptClose(h, PRSCRIPT_CLOSE_WRITE | PRSCRIPT_CLOSE_DELETE_BACKUP), 0);
      EXPECT_EQ(readFile(path), row.written);
    } else {
      EXPECT_EQ(PrScriptClose(h, 0), 0);
    }
  }
}

}  // namespace
