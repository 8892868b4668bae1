// What a user types reaches the field logic as cells: every cell
// operation, the numeric re-edit, the numeric checks and the stores over
// rows of arbitrary cells and settings (records exactly as long as their
// item). The first 12 bytes choose the operation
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
  session->recordCodeKind = static_cast<BYTE>(data[4] >> 5);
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
  // Room for seven double-byte characters (two codes each).
  const WORD codes[14] = {data[7], data[8], data[9], data[10], data[11], '1', '.', '-', 0x82, 0xA0, 0x81, 0x40, '2', '3'};
  CharOpRequest request{block.get(), cells.data(), n, position, codes, count, width, mode};
  CharOpResult result{};
  if (operation % 24 >= 20) {
    // The store of the row into a record exactly as long as the item.
    MdItemDefinition item{};
    item.dataType = static_cast<BYTE>(1 + operation % 4);
    item.length = static_cast<WORD>(data[7] % 16);
    item.decimalPlaces = static_cast<BYTE>(item.length ? data[8] % 4 % item.length : 0);
    item.editFlags = static_cast<WORD>(data[9] | data[10] << 8);
    item.checkWord = static_cast<WORD>(data[11] << 4 | (data[3] & 0x0F));
    item.checkFlags2 = data[3] & MD_CHECKDEF_EDITED;
    item.fillByte = '*';
    item.special = '\\';
    item.initialOffset = 0xFFFF;
    item.controlOffset = 0;
    item.dataOffset = 1;
    block->recordLayoutKind = 3;
    block->requestFlags = data[1] & 0x80 ? MD_REQFLAG_REPLACE : 0;
    block->requestOptions |= data[1] & 0x40 ? MD_REQUEST_UNCHANGED_MARKS : 0;
    session->settingsByte = static_cast<BYTE>(data[2] & 0x1C);
    // No conversion: Shift-JIS, or (kind 2) the record's length prefixes
    // high byte first.
    session->recordCodeKind = static_cast<BYTE>(data[4] >> 7 ? 2 : 0);
    std::vector<BYTE> record(1 + item.length);
    MdStoreField field{&item, static_cast<BYTE>(data[5] & 0x0E), static_cast<BYTE>(data[6] & 0x05), 0, nullptr,
                       nullptr};
    switch (item.dataType) {
      case 1: MdfStoreNumericField(block.get(), record.data(), cells.data(), &field, n); break;
      case 2: MdfStoreTextField(block.get(), record.data(), cells.data(), &field, n); break;
      case 3: MdfStoreMixedField(block.get(), record.data(), cells.data(), &field, n); break;
      default: MdfStoreVarTextField(block.get(), record.data(), cells.data(), &field, n); break;
    }
    return 0;
  }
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
