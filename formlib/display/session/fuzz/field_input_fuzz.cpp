// What a user types reaches the field logic as cells: every cell
// operation, the numeric re-edit and the numeric checks over rows of
// arbitrary cells and settings. The first 12 bytes choose the operation
// and its settings; every 4 bytes after them are one cell (flags,
// attribute, code). Rows are exactly their cells long, so that an
// operation reading or writing past its field is caught.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "field_checks.h"
#include "window_layer.h"

namespace {

bool attachOnce() {
  static const bool attached = MdwAttach(GetModuleHandleA(nullptr));
  return attached;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 16 || !attachOnce()) return 0;
  const BYTE operation = data[0];
  const WORD position = data[1];
  const BYTE width = static_cast<BYTE>(1 + (data[2] & 1));
  const BYTE mode = static_cast<BYTE>((data[2] >> 1) & 3);
  const WORD count = static_cast<WORD>(data[3] & 7);
  auto session = std::make_unique<WCT>();
  session->doubleSpace = 0x8140;
  session->flags2 = static_cast<WORD>(data[4] & 0x04);
  session->recordCodeType = static_cast<BYTE>(data[4] >> 5);
  session->signConvention = data[4] & 1;
  auto block = std::make_unique<PCT>();
  block->session = session.get();
  block->numericSettings = data[5];
  block->decimalPoint = '.';
  block->thousandsSeparator = ',';
  block->signCharacter = data[6] & 1 ? '\\' : 0;
  block->decimalPlaces = static_cast<BYTE>(data[6] >> 5);
  block->fillCharacter = '*';
  block->requestOptions = data[6] & 2 ? MD_REQUEST_FILL_MODE : 0;
  block->sizeMode = mode;
  std::vector<MdDisplayCell> cells((size - 12) / 4);
  if (cells.empty()) return 0;
  for (size_t i = 0; i < cells.size(); ++i)
    cells[i] = MdDisplayCell{data[12 + 4 * i], data[13 + 4 * i], static_cast<WORD>(data[14 + 4 * i] | data[15 + 4 * i] << 8)};
  const WORD n = static_cast<WORD>(cells.size());
  block->cellCount = n;
  const WORD codes[8] = {data[7], data[8], data[9], data[10], data[11], '1', '.', '-'};
  CharOpRequest request{block.get(), cells.data(), n, position, codes, count, width, mode};
  CharOpResult result{};
  switch (operation % 20) {
    case 0: MdfPutChars(&request, &result); break;
    case 1: MdfInsertChars(session.get(), &request, &result); break;
    case 2: MdfInsertCharsKeep(session.get(), &request, &result); break;
    case 3: MdfOverwriteRtl(session.get(), &request, &result); break;
    case 4: MdfInsertCharsRtl(session.get(), &request, &result); break;
    case 5: MdfInsertCharsRtlKeep(session.get(), &request, &result); break;
    case 6: MdfInsertDbRtl(session.get(), &request, &result); break;
    case 7: MdfDeleteChar(cells.data(), n, position); break;
    case 8: MdfDeleteCharRtl(block.get(), cells.data(), n, position); break;
    case 9: MdfJustifyRight(session.get(), cells.data(), n, 1 + data[7] % 4); break;
    case 10: MdfJustifyLeft(session.get(), cells.data(), n, 1 + data[7] % 4); break;
    case 11: MdfPairBlanks(session.get(), cells.data(), n, data[7] & 1); break;
    case 12: MdfSetKindOfBlanks(session.get(), cells.data(), n, mode, data[7] & 1, data[8] & 1); break;
    case 13:
      if (MdfCompressKind(cells.data(), n, mode, data[7] & 1, data[8] & 1) >= 0)
        MdfExpandKind(cells.data(), cells.data(), n, mode, data[7] & 1);
      break;
    case 14: MdfSqueezeBlanks(session.get(), cells.data(), n, 1 + data[7] % 3); break;
    case 15: MdfMarkDbCells(block.get(), cells.data(), n); break;
    case 16: MdfNumericReedit(block.get(), cells.data(), data[7] & 1, 0); break;
    case 17: MdfFillKindBlanks(session.get(), cells.data(), n, mode, data[7] & 1); break;
    default: {
      MdItemDefinition item{};
      item.dataType = 1;
      item.length = static_cast<WORD>(data[7] % 12);
      item.decimalPlaces = static_cast<BYTE>(data[8] % 4 < item.length ? data[8] % 4 : 0);
      item.editFlags = static_cast<WORD>(data[9] | data[10] << 8);
      item.checkWord = static_cast<WORD>(data[11] << 2);
      item.checkFlags2 = data[3] & MD_CHECKDEF_EDITED;
      item.special = '\\';
      MdfStripNumericEdit(&item, cells.data(), n, ',', '.', '\\');
      MdfCheckNumeric(block.get(), &item, nullptr, cells.data(), n);
      break;
    }
  }
  return 0;
}
