// The 38 sections the library knows, their line and comment styles,
// duplicate rules and key lists.
#pragma once

#include <string_view>
#include <vector>

namespace scr {

inline constexpr int kSections = 38;
inline constexpr int kCommentHash = 1;
inline constexpr int kCommentStar = 2;
inline constexpr int kCommentSemicolon = 4;

struct SectionDef {
  int number;
  const char* name;
  bool freeText;
  int commentStyle;
  bool lastWins;
  const std::vector<const char*>* keys;  // null: added keys only
};

const SectionDef& sectionDef(int number);

// Sections 0 to 7 use key-space-value lines and compare names byte for byte.
inline bool spaceStyle(int section) { return section < 8; }

inline bool isCommentChar(int style, char c) {
  return ((style & kCommentHash) && c == '#') || ((style & kCommentStar) && c == '*') ||
         ((style & kCommentSemicolon) && c == ';');
}

// The key number of a multi-valued key of the section, or -1.
int multiValuedKey(int section);

// Sections whose names equal text (whole, by the section's case rule), or -1.
int findSection(std::string_view name);

}  // namespace scr
