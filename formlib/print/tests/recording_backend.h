// A back-end for tests: it records every device call, every device control
// with its page, every text run with the print state at that moment, and
// the ruled-line and box blocks. It answers with fixed metrics (PDF file
// outputs at 600 dpi, printers of family 0) unless a test sets its printer
// information and clock.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "q9tvmp10/q9tvmp10.h"

// One text run as the run writer received it.
struct RecordedRun {
  DWORD page;  // pages completed before it (0 on the first page)
  LONG x, y;   // current x and y of the device block
  LONG originX, originY;
  LONG startX, baselineY;  // of the character control table
  SHORT baselineOffset;
  std::string text;
  WORD textKind;
  BYTE textCodeKind;
  WORD dbSize, sbSize;
  LONG dbPitch, sbPitch;
  std::string dbFace, sbFace;
  BYTE colour;
  BYTE decoration;
  BYTE lineMarks;
  BYTE textFlow;
  std::vector<LONG> advances;  // of the run's characters (advance, or the width where it is 0)
  BYTE reductionPercent;       // of the table while the run was written
};

// One device control (1 page control ... 6 print clear) with its page.
struct RecordedControl {
  int control;
  DWORD page;
};

// Per-mille widths of proportional half-width characters (others 500).
LONG mpRecordingWidth(BYTE c);

class RecordingBackend {
 public:
  RecordingBackend();
  ~RecordingBackend();

  std::vector<std::string> calls() const;
  size_t count(const std::string& call) const;
  std::vector<RecordedRun> runs() const;
  std::vector<RecordedControl> controls() const;
  std::vector<std::vector<BYTE>> blocks() const;  // ruled lines (64) and boxes (88)
  // The ID, barcode, postal and protection commands as received: the code,
  // then the block or header and the data.
  std::vector<std::vector<BYTE>> deviceCommands() const;
  void clear();

  // Runs inside every device control (after it is recorded).
  std::function<int(MpStatusContext* status, int control)> onControl;
  // Fills the printer information after the back-end's own choice.
  std::function<void(PRINF* printer)> configurePrinter;
  // The local clock of the output, when set.
  std::function<int(SYSTEMTIME* now)> clock;
  // The glyph step of glyph-file fields: writes the glyph files of the
  // field's UCS-2 text into DITBL::glyphDirectory and marks them in
  // DITBL::glyphInfo; 0 or -1.
  std::function<int(DITBL* device, const WCHAR* text)> glyphStep;
  // The answer of the ID (kind 1) and barcode (kind 2) reads: fills the
  // read block; 0 or -1.
  std::function<int(int kind, void* data)> onRead;
  // What a media load answers (null: a failed load with status "42").
  bool mediaLoads = true;
  // The media kind a load reports, or -1 for the kind asked.
  int loadedKind = -1;
  // What every N-up step answers; each step is recorded as "nup <step>"
  // with its arguments.
  int nupResult = 0;
  // The printer's unprintable margins (x, y) the back-end answers.
  LONG margins[2] = {0, 0};
  // The papers the device knows by name: width and length (1/7200 inch).
  std::map<std::string, std::pair<LONG, LONG>> papers;
  // Runs at every ruled line and box the back-end receives.
  std::function<void(DITBL* device)> onBlock;
  // The result of the close.
  int closeResult = 0;

 private:
  static RecordingBackend* current;
  void record(const std::string& call);
  static int chooseKind(MpStatusContext*, DITBL* d, const DolpEnvRecord*);
  static MpDeviceHead* open(MpStatusContext*, DITBL* d);
  static int control(MpStatusContext*, DITBL*, MpDeviceHead*, int control);
  static int pageStart(MpStatusContext*, DITBL* d, MpDeviceHead*);
  static int read(MpStatusContext*, DITBL*, MpDeviceHead*, int kind, void* data);
  static int close(MpStatusContext*, DITBL*, MpDeviceHead* block);
  static int localTime(SYSTEMTIME* now);
  static int carriageReturn(MpStatusContext*, DITBL*, MpDeviceHead* b);
  static int horizontalPosition(MpStatusContext*, DITBL*, MpDeviceHead* b, LONG value);
  static int ruledLine(MpStatusContext*, DITBL*, MpDeviceHead*, const BYTE* rule64);
  static int box(MpStatusContext*, DITBL*, MpDeviceHead*, const BYTE* box88);
  static int idWrite(MpStatusContext*, DITBL*, MpDeviceHead*, const BYTE* header, const BYTE* data, WORD length);
  static int barcodeData(MpStatusContext*, DITBL*, MpDeviceHead*, const BYTE* header, const BYTE* data, WORD length);
  static int barcodeBars(MpStatusContext*, DITBL*, MpDeviceHead*, const BYTE* header, const BYTE* data, WORD length);
  static int protection(MpStatusContext*, DITBL*, MpDeviceHead*, const BYTE* header, const BYTE* data, WORD length);
  static int glyphFiles(MpStatusContext*, DITBL* d, MpDeviceHead*, const WCHAR* text);
  static void* mediaLoad(MpStatusContext*, DITBL*, MpDeviceHead*, LPCSTR file, int kind, int* loaded, int remove);
  static int mediaDraw(MpStatusContext*, DITBL*, MpDeviceHead*, void* media, const RECT* r, int option);
  static void mediaRelease(MpStatusContext*, DITBL*, MpDeviceHead*, void* media);
  static int oleDraw(MpStatusContext*, DITBL*, MpDeviceHead*, LPCSTR file, const RECT* r, int mode);
  static void printerMargins(DITBL*, MpDeviceHead*, LONG out[2]);
  static void paperSize(DITBL*, MpDeviceHead*, const char* name, LONG* width, LONG* height);
  static int postalCode(MpStatusContext*, DITBL*, MpDeviceHead*, const BYTE* block13);
  void recordDevice(BYTE code, const BYTE* header, DWORD headerSize, const BYTE* data, WORD length);
  static int runWrite(MpStatusContext*, DITBL* d, MpDeviceHead* b, MpCharTable* table);
  static void charSize(DITBL*, MpDeviceHead* b, MpCharTable* t);
  static int charInfo(DITBL*, MpDeviceHead* b, MpCharTable* t);
  static void singleByte(DITBL* d, PRINF*, MpConversionRecord* r);
  static void doubleByte(DITBL* d, PRINF*, MpConversionRecord* r);
  static MpDeviceHead* xmlOpen(MpStatusContext*, DITBL*);
  static int xmlClose(MpStatusContext*, DITBL*, MpDeviceHead* block);
  static int xmlRead(MpStatusContext*, DITBL*, MpDeviceHead*);
  static int xmlWrite(MpStatusContext*, DITBL*, MpDeviceHead*);
  static int xmlInformation(MpStatusContext*, DITBL*, MpDeviceHead*);

  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::vector<RecordedRun> runs_;
  std::vector<RecordedControl> controls_;
  std::vector<std::vector<BYTE>> blocks_;
  std::vector<std::vector<BYTE>> deviceCommands_;
  MpBackendTable table_{};
  MpCommandRoutines commands_{};
  MpTextRoutines text_{};
  MpCodeRoutines codes_{};
  MpNupRoutines nup_{};
  MpXmlRoutines xml_{};
  const MpBackendTable* replacedFile_ = nullptr;
  const MpBackendTable* replacedPrinter_ = nullptr;
  static int nupStep(const std::string& step);
};
