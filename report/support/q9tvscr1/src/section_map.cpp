// The section table and key lists (key number = position in its list).
#include "section_map.h"

#include <strings.h>

#include <cstring>

namespace scr {

namespace {

// Gives each script section a number from 0 to 37 and keeps its header name, line rules and key
// list in one constant table. A header read from a script goes through findSection to become a
// number, which sectionDef turns into the section's rules and multiValuedKey into the one key that
// may hold several values. The key lists stand before the table because its rows point at them,
// and several rows share one list. Callers pass key numbers as plain integers, so inserting or
// moving a name renumbers every key after it; new names belong at the end of a list.
const std::vector<const char*> ENVMap = {
    "COMMENT",      "MEDNAME",       "MEDDIR",      "MEDSUF",       "DATAFILE",   "FIELDTYPE", "DELIMITER",
    "ROUND",        "PAGING",        "CONDITION",   "PRTINF",       "OUTPUT-PRT", "OUTPUT-QK", "OUTPUT-FAX",
    "OUTPUT-NOTES", "OUTPUT-RQ",     "OUTPUT-FILE", "OUTPUT-EMAIL", "OUTPUT-APL", "QKDRV",     "FAXDRV",
    "PDFNOTESDRV",  "PDFRQDRV",      "PDFFILEDRV",  "PDFEMAILDRV",  "PDFAPLDRV",  "WARNMSG",   "ERRMSG",
    "CURRENCY",     "JOBMODE",       "RESOURCEDIR", "NUMNULL",      "BARNULL",    "ZUNCODE",   "ZUNNET",
    "ZUNRETRY",     "ZUNTMOUT",      "ZUNDIR",      "ZUNTMPDIR",    "ITEMTYPE",   "FORMTYPE",  "ZERODIV",
    "SKIPBCD",      "BEFEXEC",       "AFTEXEC",     "PRINTDIV",     "PRTFORM",    "FORMSIZE",  "FORMNAME",
    "OVL",          "GROUPITEMDATA",
};

// MAPFONT must stay at position 6, the number multiValuedKey returns for section 1. The MAPINFO
// names contain a space although this section separates key and value by a space, so such a line
// can't be split at its first blank to find the key.
const std::vector<const char*> PRTMap = {
    "PRTID",
    "PRTDRV",
    "PRTNAME",
    "PRTDEV",
    "STREAM",
    "STREAMENV",
    "MAPFONT",
    "PRTFORM",
    "COPYG",
    "FORMKIND",
    "MAPINFO FORMKIND",
    "SUPLY",
    "MAPINFO SUPLY",
    "FORMSIZE",
    "MAPINFO FORMSIZE",
    "JALIGN",
    "PRTDIALG",
    "PRTPOSX",
    "PRTPOSY",
    "PRTMPOSX",
    "PRTMPOSY",
    "PHYPAGE",
    "SIDE",
    "BSUP",
    "MEDDIR",
    "MEDSUF",
    "OVLPDIR",
    "OVLPNAME",
    "OVLPSUF",
    "MEDIADIR",
    "BANNER",
    "TITLE",
    "PRTFONT",
    "FONTFACE",
    "PARAACT",
    "PRTDOT",
    "ANKFONT",
    "CMPCTPRT",
    "CMPCTTYPE",
    "QUALITYPRT",
    "STREAMFILE",
    "LFCODE",
    "MEDCNT",
    "CONTSPOOL",
    "PRTITEMCTL",
};

// Section 5 is below 8, so these names are matched byte for byte: DBNAME is key 1, while dbname is
// not in the list.
const std::vector<const char*> DBCNNCTMap = {
    "DBTYPE", "DBNAME", "DBUSER", "DBTMOUT", "DBPASSWD", "DBDELIMIT", "DBLINE",
};

// The same nine JOB settings repeat under each output's prefix, but single keys stand between some
// groups, so a key number can't be computed as group times nine. JOB-PRTMODE is 0 and
// QK-JOB-PRTMODE is 12, not 9, because three other QK keys come first.
const std::vector<const char*> FLAGMap = {
    "JOB-PRTMODE",
    "JOB-PRTMODE-OUTPUT",
    "JOB-PRTMODE-HOLD",
    "JOB-SENDMSGFLAG",
    "JOB-SAVEDELMODE",
    "JOB-SAVETIMEFLAG",
    "JOB-HRESUMETIME",
    "JOB-PCODESTRFLAG",
    "JOB-STARTMSGFLAG",
    "QK-TERMFLAG",
    "QK-TOL-FLG",
    "QK-TOL-ATTACH",
    "QK-JOB-PRTMODE",
    "QK-JOB-PRTMODE-OUTPUT",
    "QK-JOB-PRTMODE-HOLD",
    "QK-JOB-SENDMSGFLAG",
    "QK-JOB-SAVEDELMODE",
    "QK-JOB-SAVETIMEFLAG",
    "QK-JOB-HRESUMETIME",
    "QK-JOB-PCODESTRFLAG",
    "QK-JOB-STARTMSGFLAG",
    "QK-PRT-JOB-PRTMODE",
    "QK-PRT-JOB-PRTMODE-OUTPUT",
    "QK-PRT-JOB-PRTMODE-HOLD",
    "QK-PRT-JOB-SENDMSGFLAG",
    "QK-PRT-JOB-SAVEDELMODE",
    "QK-PRT-JOB-SAVETIMEFLAG",
    "QK-PRT-JOB-HRESUMETIME",
    "QK-PRT-JOB-PCODESTRFLAG",
    "QK-PRT-JOB-STARTMSGFLAG",
    "QK-FAX-JOB-PRTMODE",
    "QK-FAX-JOB-PRTMODE-OUTPUT",
    "QK-FAX-JOB-PRTMODE-HOLD",
    "QK-FAX-JOB-SENDMSGFLAG",
    "QK-FAX-JOB-SAVEDELMODE",
    "QK-FAX-JOB-SAVETIMEFLAG",
    "QK-FAX-JOB-HRESUMETIME",
    "QK-FAX-JOB-PCODESTRFLAG",
    "QK-FAX-JOB-STARTMSGFLAG",
    "FAX-JOB-PRTMODE",
    "FAX-JOB-PRTMODE-OUTPUT",
    "FAX-JOB-PRTMODE-HOLD",
    "FAX-JOB-SENDMSGFLAG",
    "FAX-JOB-SAVEDELMODE",
    "FAX-JOB-SAVETIMEFLAG",
    "FAX-JOB-HRESUMETIME",
    "FAX-JOB-PCODESTRFLAG",
    "FAX-JOB-STARTMSGFLAG",
    "NOTES-PROXY",
    "NOTES-JOB-PRTMODE",
    "NOTES-JOB-PRTMODE-OUTPUT",
    "NOTES-JOB-PRTMODE-HOLD",
    "NOTES-JOB-SENDMSGFLAG",
    "NOTES-JOB-SAVEDELMODE",
    "NOTES-JOB-SAVETIMEFLAG",
    "NOTES-JOB-HRESUMETIME",
    "NOTES-JOB-PCODESTRFLAG",
    "NOTES-JOB-STARTMSGFLAG",
    "RQ-PROXY",
    "RQ-JOB-PRTMODE",
    "RQ-JOB-PRTMODE-OUTPUT",
    "RQ-JOB-PRTMODE-HOLD",
    "RQ-JOB-SENDMSGFLAG",
    "RQ-JOB-SAVEDELMODE",
    "RQ-JOB-SAVETIMEFLAG",
    "RQ-JOB-HRESUMETIME",
    "RQ-JOB-PCODESTRFLAG",
    "RQ-JOB-STARTMSGFLAG",
    "FILE-JOB-PRTMODE",
    "FILE-JOB-PRTMODE-OUTPUT",
    "FILE-JOB-PRTMODE-HOLD",
    "FILE-JOB-SENDMSGFLAG",
    "FILE-JOB-SAVEDELMODE",
    "FILE-JOB-SAVETIMEFLAG",
    "FILE-JOB-HRESUMETIME",
    "FILE-JOB-PCODESTRFLAG",
    "FILE-JOB-STARTMSGFLAG",
    "EMAIL-ATTACHFLAG",
    "EMAIL-JOB-PRTMODE",
    "EMAIL-JOB-PRTMODE-OUTPUT",
    "EMAIL-JOB-PRTMODE-HOLD",
    "EMAIL-JOB-SENDMSGFLAG",
    "EMAIL-JOB-SAVEDELMODE",
    "EMAIL-JOB-SAVETIMEFLAG",
    "EMAIL-JOB-HRESUMETIME",
    "EMAIL-JOB-PCODESTRFLAG",
    "EMAIL-JOB-STARTMSGFLAG",
    "APL-JOB-PRTMODE",
    "APL-JOB-PRTMODE-OUTPUT",
    "APL-JOB-PRTMODE-HOLD",
    "APL-JOB-SENDMSGFLAG",
    "APL-JOB-SAVEDELMODE",
    "APL-JOB-SAVETIMEFLAG",
    "APL-JOB-HRESUMETIME",
    "APL-JOB-PCODESTRFLAG",
    "APL-JOB-STARTMSGFLAG",
    "LFFLAG",
    "LFCODE",
    "TMPDATAFILE",
    "TMPVISUALDIR",
    "TMPREPLACESTRING",
    "PCHANGEFLAG",
    "JOB-BANNERSUPLYFLAG",
    "JOB-BANNERSUPLY",
    "QK-PCHANGEFLAG",
    "GROUP-BREAK-COM",
    "PDF-ENABLE-AUTOPRINT",
    "PDF-AUTOPRINT",
};

// Ten job sections (9, 11, 12, 14, 16, 18, 20, 22, 24 and 26) point at this one list, so a change
// here reaches all of them, and a key such as title is number 0 in each.
const std::vector<const char*> JOBMap = {
    "title",    "comment",  "printmode",       "delabnormaljob", "sendmsghost", "copynum",     "priority",
    "savemode", "hdelflag", "savetime",        "saveday",        "hresumeflag", "hresumetime", "pcode",
    "pcodestr", "startmsg", "printoutmsgflag", "banner",         "bannermode",  "bannersuply", "pcodealways",
};

const std::vector<const char*> QKMap = {
    "DB-PATH",   "PR-PATH",   "TITLE",     "STITLE",     "STITLE1",   "STITLE2",  "STITLE3",  "STITLE4",   "MAKER",
    "DATE-TYPE", "DATE",      "TERM",      "DELTYPE",    "REP-FLG",   "REP-COND", "LP-WIDTH", "TOL-FLG",   "TOL-REC",
    "TOL-OVL",   "SRH-IDX",   "DEL-TOP",   "DEL-BOTTOM", "OVL-NAME",  "COND-SPL", "OVL-SPL",  "TIME-TYPE", "TIME",
    "COPIES",    "COPY-TYPE", "CLPR-TERM", "CLPR-NAME",  "CLPR-PORT", "FORM-MSG",
};

// Shared by sections 13 and 15. RECEIVER must stay at position 1, the number multiValuedKey
// returns for both; RECEIVERS at 0 is a separate key that begins with the same letters.
const std::vector<const char*> FAXMap = {
    "RECEIVERS", "RECEIVER", "SENDER", "SUBJECT", "COMMENT", "COVERSHEET", "HEADER", "IMAGEADJUSTMENT",
};

// Text must stay at position 6 here and in the lists of sections 19 and 23, because multiValuedKey
// answers 6 for all three.
const std::vector<const char*> NOTESMap = {
    "Server", "Library", "Form", "User", "Title", "Proxy", "Text",
};

// Holds nearly the same names as the list above but in another order, so numbers don't carry over:
// User is 1 here and 3 there.
const std::vector<const char*> RQMap = {
    "Server", "User", "Password", "Library", "Folder", "Proxy", "Text",
};

const std::vector<const char*> FILEMap = {
    "Folder",
};

const std::vector<const char*> EMAILMap = {
    "To",     "Cc",       "Bcc",     "Subject", "From",     "ReplyTo",     "Text",
    "Encode", "Separate", "SepSize", "SepTime", "SMTPHost", "AttachLimit",
};

const std::vector<const char*> APLMap = {
    "AplName",
    "Option",
};

// Three blocks of eight (item flags, item attributes, page flags) keep the same output order, so
// an output's keys lie eight apart: QK-ITEM-FLAG is 1, QK-ITEM-ATTR 9 and QK-PAGE-FLAG 17. EMAIL
// comes before FILE here, the reverse of the section table.
const std::vector<const char*> DIVFLAGMap = {
    "PRT-ITEM-FLAG",  "QK-ITEM-FLAG",    "FAX-ITEM-FLAG",  "NOTES-ITEM-FLAG", "RQ-ITEM-FLAG",   "EMAIL-ITEM-FLAG",
    "FILE-ITEM-FLAG", "APL-ITEM-FLAG",   "PRT-ITEM-ATTR",  "QK-ITEM-ATTR",    "FAX-ITEM-ATTR",  "NOTES-ITEM-ATTR",
    "RQ-ITEM-ATTR",   "EMAIL-ITEM-ATTR", "FILE-ITEM-ATTR", "APL-ITEM-ATTR",   "PRT-PAGE-FLAG",  "QK-PAGE-FLAG",
    "FAX-PAGE-FLAG",  "NOTES-PAGE-FLAG", "RQ-PAGE-FLAG",   "EMAIL-PAGE-FLAG", "FILE-PAGE-FLAG", "APL-PAGE-FLAG",
};

// Follows the output order of each block in the flag list, as does the page list below: FAX is 2
// in both, and its flags there are 2, 10 and 18.
const std::vector<const char*> DIVITEMMap = {
    "PRT-ITEM", "QK-ITEM", "FAX-ITEM", "NOTES-ITEM", "RQ-ITEM", "EMAIL-ITEM", "FILE-ITEM", "APL-ITEM",
};

const std::vector<const char*> DIVPAGEMap = {
    "PRT-PAGE", "QK-PAGE", "FAX-PAGE", "NOTES-PAGE", "RQ-PAGE", "EMAIL-PAGE", "FILE-PAGE", "APL-PAGE",
};

// A key number means something only together with its section: PDF-AUTOPRINT is 18 here but 107 in
// section 8.
const std::vector<const char*> DRANXMap = {
    "PDF-COMMENT",    "PDF-TITLE",       "PDF-SUBTITLE",    "PDF-AUTHOR",       "PDF-OPENPWD",   "PDF-SECUPWD",
    "PDF-PRINT",      "PDF-MODIFY",      "PDF-SELECT",      "PDF-ANOTATE",      "PDF-ARCMODE",   "PDF-EMBED",
    "PDF-LEVEL",      "PDF-LAYOUT",      "PDF-DIRCREATE",   "PDF-JPEGQUALITY",  "PDF-REFERENCE", "PDF-DATAFILE",
    "PDF-AUTOPRINT",  "PDF-HIDETOOLBAR", "PDF-HIDEMENUBAR", "PDF-FULLSCREEN",   "PDF-JSCOM",     "PDF-JSCLSDOC",
    "PDF-JSPRESVDOC", "PDF-JSPOSTSVDOC", "PDF-JSPREPRTDOC", "PDF-JSPOSTPRTDOC", "PDF-JSOPNDOC",  "PDF-BARBOX",
    "PDF-DATADIR",
};

// These four names also occur in section 1 under other numbers (SIDE is 3 here and 22 there).
// Section 31 is not below 8, so its names follow the other line style and ignore case.
const std::vector<const char*> QK_PRTMap = {
    "SUPLY",
    "MAPINFO SUPLY",
    "MAPINFO FORMKIND",
    "SIDE",
};

const std::vector<const char*> MLF_MailMap = {
    "MLF_ToAddress",     "MLF_CCAddress",    "MLF_BCCAddress",          "MLF_Attachments", "MLF_SMTPServer",
    "MLF_FromAddress",   "MLF_FromFullName", "MLF_EnvelopeFromAddress", "MLF_EnvelopeID",  "MLF_FromNickname",
    "MLF_FromUserPIN",   "MLF_TextTemplate", "MLF_DeleteFile",          "MLF_UseVelmor",   "MLF_VelmorURL",
    "MLF_VelmorGroupID", "MLF_VelmorUserID", "MLF_VelmorPasswd",        "MLF_CharCode",
};

// Each row must stand at the index equal to its number, because sectionDef indexes the table
// directly while findSection returns the number field. Comment style 1 means # and 4 means ;,
// while 0 leaves the section without comment characters. Sections 4, 6 and 7 are free text and
// have no keys. The table holds pointers to the vectors, which are filled during static
// initialization, so the key lists should be read only after that.
const SectionDef kSectionMap[kSections] = {
    {0, "ENVIRONMENT", false, 1, true, &ENVMap},
    {1, "PRINTER", false, 1, true, &PRTMap},
    {2, "DATA FORMAT RH", false, 1, false, nullptr},
    {3, "DATA FORMAT", false, 1, false, nullptr},
    {4, "CONTROL", true, 1, false, nullptr},
    {5, "DB CONNECT", false, 1, true, &DBCNNCTMap},
    {6, "SQL RH", true, 1, false, nullptr},
    {7, "SQL", true, 1, false, nullptr},
    {8, "PRPRINT FLAG", false, 0, false, &FLAGMap},
    {9, "JOB", false, 4, false, &JOBMap},
    {10, "Ostrav", false, 0, false, &QKMap},
    {11, "Ostrav JOB", false, 4, false, &JOBMap},
    {12, "Ostrav PRINT JOB", false, 4, false, &JOBMap},
    {13, "Ostrav FAX", false, 0, false, &FAXMap},
    {14, "Ostrav FAX JOB", false, 4, false, &JOBMap},
    {15, "FAX", false, 0, false, &FAXMap},
    {16, "FAX JOB", false, 4, false, &JOBMap},
    {17, "NOTES", false, 0, true, &NOTESMap},
    {18, "NOTES JOB", false, 4, false, &JOBMap},
    {19, "CORVANEL", false, 0, true, &RQMap},
    {20, "CORVANEL JOB", false, 4, false, &JOBMap},
    {21, "FILE", false, 0, true, &FILEMap},
    {22, "FILE JOB", false, 4, false, &JOBMap},
    {23, "EMAIL", false, 0, true, &EMAILMap},
    {24, "EMAIL JOB", false, 4, false, &JOBMap},
    {25, "APL", false, 0, true, &APLMap},
    {26, "APL JOB", false, 4, false, &JOBMap},
    {27, "DIV FLAG", false, 0, false, &DIVFLAGMap},
    {28, "DIVITEM", false, 0, false, &DIVITEMMap},
    {29, "DIVPAGE", false, 0, false, &DIVPAGEMap},
    {30, "MF-PDF", false, 0, true, &DRANXMap},
    {31, "Ostrav PRINTER", false, 1, true, &QK_PRTMap},
    {32, "MLF_Mail", false, 1, true, &MLF_MailMap},
    {33, "MLF_Message", false, 1, true, nullptr},
    {34, "ITEM_GROUP_ATTR", false, 1, false, nullptr},
    {35, "ATTRIBUTE_DEFINITION", false, 1, false, nullptr},
    {36, "FRAME XMLTAG", false, 1, false, nullptr},
    {37, "ATTRIBUTE_DEF_DESIGNER", false, 1, false, nullptr},
};

}  // namespace

// The number must be 0 to 37, since it is used as the index without a check. The reference stays
// valid for the whole run because the table is static.
const SectionDef& sectionDef(int number) { return kSectionMap[number]; }

// The answers are positions in the key lists: 6 is MAPFONT in section 1 and Text in 17, 19 and 23,
// and 1 is RECEIVER in 13 and 15. Zero can't mean "none" because it is a valid key number, hence
// -1.
int multiValuedKey(int section) {
  switch (section) {
    case 1:
    case 17:
    case 19:
    case 23:
      return 6;
    case 13:
    case 15:
      return 1;
    default:
      return -1;
  }
}

// Scans the table in order and expects the bare name, without brackets or surrounding blanks.
// "job" gives 9 because sections from 8 on ignore case, while "printer" gives -1 because section 1
// must match exactly. An empty name also gives -1, as no table name is empty.
int findSection(std::string_view name) {
  for (const SectionDef& def : kSectionMap) {
    // Equal length is required first, so that "FAX" can't match the start of "FAX JOB". It also
    // bounds the comparison below, which matters because a string_view need not end in a NUL.
    if (std::strlen(def.name) != name.size()) continue;
    bool same = spaceStyle(def.number) ? name == def.name : strncasecmp(name.data(), def.name, name.size()) == 0;
    if (same) return def.number;
  }
  return -1;
}

}  // namespace scr
