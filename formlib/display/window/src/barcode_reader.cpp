// The barcode reader driver, an outside library that a session loads when
// its window information asks for a reader, and the routing of device data
// (barcode and card readers) to the frame dispatcher as code 160.
#include <cstring>

#include "window_layer.h"

namespace {

constexpr char kBarcodeDriver[] = "w7qd0bcr.dll";

bool readAllWaiting(const WCT* session) {
  return session->windowInfo && MdfSwitchOn(session->windowInfo, MD_SW_ALLSTRREAD);
}

}  // namespace

LONG MdwLoadBarcodeReader(WCT* session) {
  session->barcodeDriver = LoadLibraryA(kBarcodeDriver);
  if (!session->barcodeDriver) return -1;
  session->barcodeOpen = MdwBindEntry<MdBarcodeOpen>(session->barcodeDriver, "BR_OPEN");
  session->barcodeRead = MdwBindEntry<MdBarcodeRead>(session->barcodeDriver, "BR_READL");
  session->barcodeClose = MdwBindEntry<MdBarcodeClose>(session->barcodeDriver, "BR_CLOSE");
  // A partly bound driver stays loaded until MdwFreeBarcodeReader.
  return session->barcodeOpen && session->barcodeRead && session->barcodeClose ? 0 : -1;
}

void MdwFreeBarcodeReader(WCT* session) {
  if (session->barcodeDriver) FreeLibrary(session->barcodeDriver);
  session->barcodeDriver = nullptr;
  session->barcodeOpen = nullptr;
  session->barcodeRead = nullptr;
  session->barcodeClose = nullptr;
}

LONG MdwOpenBarcodeReader(WCT* session, WORD port, WORD mode) {
  if (!session->barcodeOpen || session->barcodeOpen(session->frameWindow, port, mode) != 0) return -1;
  session->barcodePort = port;
  session->deviceFlags |= MD_DEVICE_BARCODE_OPEN;
  return 0;
}

LONG MdwCloseBarcodeReader(WCT* session) {
  // Cleared first, so that the timer stops polling even when the close fails.
  session->deviceFlags &= ~MD_DEVICE_BARCODE_OPEN;
  if (!session->barcodeClose || session->barcodeClose(session->frameWindow, session->barcodePort) != 0) return -1;
  return 0;
}

LONG MdwReadBarcode(WCT* session) {
  if (!session->barcodeRead) return -1;
  do {
    auto* buffer = static_cast<BYTE*>(MdwHeapAlloc(MD_DEVICE_DATA_SIZE));
    if (!buffer) return -1;
    DWORD length = 0;
    if (session->barcodeRead(session->frameWindow, session->barcodePort, buffer, MD_DEVICE_DATA_SIZE, &length, 0) !=
        0) {
      MdwHeapFree(buffer);
      return -1;
    }
    if (length == 0) {
      MdwHeapFree(buffer);
      return 0;
    }
    MdwRouteCardData(session, buffer, MD_DEVICE_INPUT_BARCODE);
  } while (readAllWaiting(session));
  return 0;
}

LONG MdwRouteCardData(WCT* session, BYTE* data, BYTE deviceKind) {
  return MdwRouteDeviceBlock(session, data, MdwDeviceDataLength(data), deviceKind);
}

LONG MdwRouteDeviceBlock(WCT* session, void* block, WORD length, BYTE kind) {
  MdRequestNode record{};
  record.body.key.requestClass = MD_CLASS_EVENT;
  record.body.key.routing = ' ';
  record.body.key.eventCode = MD_CODE_DEVICE;
  record.body.event.setKindAndClass(kind, 0);
  record.body.event.length = length;
  record.body.event.x = reinterpret_cast<LONG_PTR>(block);
  if (MdwRouteRequest(MD_CODE_DEVICE, &record, session, nullptr) != 0) {
    MdwHeapFree(block);  // nobody took the block over
    return -1;
  }
  return 0;
}
