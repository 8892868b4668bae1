// The library's Japanese texts, in code page 932 (made from texts_ja.txt).
#pragma once

namespace sdt {

enum TextId : unsigned {
  kFileListHeader = 1,  // "[<folder>直下]\n"
  kOsVersionSection = 2,
  kWindowsFolderSection = 3,
  kSystemFolderSection = 4,
};

const char* text(TextId id);

}  // namespace sdt
