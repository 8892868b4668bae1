// Record text through every text and cell converter of the window layer,
// in both directions. The first bytes choose the converter (0), the flags
// (1: whole-run flag, user-area kind, cell mode), the room (2) and the
// user-area parameter (3), and the record code's VUD variant and option
// (4); the rest is the text. Destinations are exactly the room given, so
// that a converter writing or reading past its end is caught.
#include <cstdint>
#include <cstring>
#include <vector>

#include "window_layer.h"

namespace {

struct Handles {
  MdConversionHandle* pair[3][3][3][2] = {};  // source, target, variant, option
};

WCT& session() {
  static WCT* s = [] {
    auto* w = new WCT{};
    std::memcpy(w->links.tag, "WCT ", 4);
    return w;
  }();
  return *s;
}

bool attachOnce() {
  static const bool attached = [] {
    if (!MdwAttach(GetModuleHandleA(nullptr))) return false;
    MdwLoadIconv();  // without the front end the handle paths answer as refused
    return true;
  }();
  return attached;
}

MdConversionHandle* handle(int source, int target, BYTE variant, BYTE option) {
  static Handles handles;
  MdConversionHandle*& h = handles.pair[source][target][variant][option];
  if (!h) {
    WCT& s = session();
    s.vudVariant = variant;
    s.codeOption = option;
    h = MdwOpenConversion(source, target, &s);
  }
  return h == MdNoConversion() ? nullptr : h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5 || !attachOnce()) return 0;
  const BYTE which = data[0];
  const BYTE flags = data[1];
  const WORD room = data[2];
  const BYTE parameter = data[3];
  const BYTE variant = static_cast<BYTE>((data[4] & 0x0F) % 3);
  const BYTE option = data[4] >> 7;
  const std::vector<BYTE> text(data + 5, data + size);
  const WORD length = static_cast<WORD>(text.size() > 0xFFFF ? 0xFFFF : text.size());
  WCT& s = session();
  s.vudVariant = variant;
  s.recordCodeKind = (flags & 0x80) ? 5 : 1;

  std::vector<BYTE> out(2 * static_cast<size_t>(room));
  MdConversionBlock block{text.data(),
                          out.data(),
                          length,
                          room,
                          static_cast<BYTE>(flags & 1),
                          0,
                          {0x81, 0xA0},
                          '?',
                          static_cast<BYTE>((flags >> 1) & 3),
                          parameter};
  const BYTE mode = flags & 0xF7;
  std::vector<MdDisplayCell> cells(room);
  std::vector<BYTE> back(room);
  auto cellsBack = [&](int used) {
    const WORD n = static_cast<WORD>(used < 0 ? 0 : used);
    MdwCellsToSjis(cells.data(), n, back.data(), room);
    MdwCountChars(cells.data(), n);
    std::vector<WORD> codes(n);
    std::vector<MdCellPair> pairs(n);
    MdwSplitCells(cells.data(), codes.data(), pairs.data(), n);
    MdwCellsToClipText(codes.data(), pairs.data(), n, back.data(), room);
    MdwCellsToCodes(codes.data(), pairs.data(), n, back.data(), room);
    MdwMakeCells(codes.data(), pairs.data(), cells.data(), n);
    return n;
  };
  switch (which % 12) {
    case 0:
      MdwUtf8ToUcs2(&block);
      break;
    case 1:
      block.sourceLength = static_cast<WORD>(length / 2);
      MdwUcs2ToUtf8(&block);
      MdwUcs2ToAnsi(&block);
      break;
    case 2:
      MdwAnsiToUcs2(&block);
      break;
    case 3:
      s.conversion = handle(MD_CODE_EUC, MD_CODE_SJIS, variant, option);
      MdwEucToSjis(&s, &block);
      MdwEucToSjisCopy(&s, &block);
      break;
    case 4:
      s.conversion = handle(MD_CODE_SJIS, MD_CODE_EUC, variant, option);
      MdwSjisToEuc(&s, &block);
      MdwSjisToEucCopy(&s, &block);
      break;
    case 5:
      s.conversion = handle(MD_CODE_VUD, MD_CODE_SJIS, variant, option);
      MdwConvertToDisplay(&s, &block);
      break;
    case 6:
      s.conversion = handle(MD_CODE_SJIS, MD_CODE_VUD, variant, option);
      MdwConvertToRecord(&s, &block);
      MdwConvertInputToRecord(&s, &block);
      break;
    case 7:
      cellsBack(MdwSjisToCells(text.data(), length, cells.data(), room, mode));
      break;
    case 8: {
      const BYTE substitute[2] = {0x81, 0xA0};
      const WORD n = cellsBack(MdwEucToCells(handle(MD_CODE_EUC, MD_CODE_SJIS, variant, option), text.data(), length,
                                             cells.data(), room, mode, substitute));
      MdwCellsToEuc(handle(MD_CODE_SJIS, MD_CODE_EUC, variant, option), cells.data(), n, back.data(), room, mode);
      break;
    }
    case 9: {
      const WORD n = cellsBack(MdwVudToCells(handle(MD_CODE_VUD, MD_CODE_SJIS, variant, option), text.data(), length,
                                             cells.data(), room, mode));
      MdwCellsToVud(handle(MD_CODE_SJIS, MD_CODE_VUD, variant, option), cells.data(), n, back.data(), room, mode);
      break;
    }
    case 10: {
      MdwUtf8ToCells(&s, text.data(), length, cells.data(), room, flags, option ? 2 : 0);
      MdwCellsToUtf8(cells.data(), room, back.data(), room, flags, option ? 2 : 0);
      break;
    }
    default: {
      s.conversion = handle(MD_CODE_VUD, MD_CODE_SJIS, variant, option);
      std::vector<WORD> codes(room);
      std::vector<MdCellPair> pairs(room);
      for (size_t i = 0; i < room && 3 * i + 2 < text.size(); ++i) {
        codes[i] = static_cast<WORD>(text[3 * i] | text[3 * i + 1] << 8);
        pairs[i] = {text[3 * i + 2], static_cast<BYTE>(text[3 * i + 2] << 4)};
      }
      MdwCellsToClipTextEsc(&s, codes.data(), pairs.data(), room, back.data(), room, block.substituteDouble);
      break;
    }
  }
  s.conversion = nullptr;
  return 0;
}
