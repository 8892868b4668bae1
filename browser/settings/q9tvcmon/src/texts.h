// The library's Japanese texts (code page 932), by number.
#pragma once

enum class CmonText : unsigned {
  FormKindFirst = 100,     // + code: display text of a form kind
  FormSizeFirst = 200,     // + code: display text of a form size
  OrientationFirst = 300,  // + code: display text of a print orientation
  DefaultDirLabel = 401,
  DirLabelFormat = 402,
  FormNameColumn = 403,
  CommentColumn = 404,
  ForbiddenFolderFormat = 405,
  ForbiddenFolderCharacters = 406,
  NoFormSelected = 407,
  OutOfMemory = 408,
  BrowseFailed = 409,
};

// The text of the number; "" for a number without one (row 0 of a table).
const char* cmonText(unsigned id);
inline const char* cmonText(CmonText text) { return cmonText(static_cast<unsigned>(text)); }
