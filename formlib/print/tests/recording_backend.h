// A back-end for tests: it records every device call, every device control
// with its page, every text run with the print state at that moment, and
// the ruled-line and box blocks. It answers with fixed metrics (PDF file
// outputs at 600 dpi, printers of family 0) unless a test sets its printer
// information and clock.
#pragma once

#include <functional>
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
  void clear();

  // Runs inside every device control (after it is recorded).
  std::function<int(MpStatusContext* status, int control)> onControl;
  // Fills the printer information after the back-end's own choice.
  std::function<void(PRINF* printer)> configurePrinter;
  // The local clock of the output, when set.
  std::function<int(SYSTEMTIME* now)> clock;
  // The result of the close.
  int closeResult = 0;

 private:
  static RecordingBackend* current;
  void record(const std::string& call);
  static int chooseKind(MpStatusContext*, DITBL* d, const DolpEnvRecord*);
  static MpDeviceHead* open(MpStatusContext*, DITBL* d);
  static int control(MpStatusContext*, DITBL*, MpDeviceHead*, int control);
  static int pageStart(MpStatusContext*, DITBL* d, MpDeviceHead*);
  static int close(MpStatusContext*, DITBL*, MpDeviceHead* block);
  static int localTime(SYSTEMTIME* now);
  static int carriageReturn(MpStatusContext*, DITBL*, MpDeviceHead* b);
  static int horizontalPosition(MpStatusContext*, DITBL*, MpDeviceHead* b, LONG value);
  static int ruledLine(MpStatusContext*, DITBL*, MpDeviceHead*, const BYTE* rule64);
  static int box(MpStatusContext*, DITBL*, MpDeviceHead*, const BYTE* box88);
  static int runWrite(MpStatusContext*, DITBL* d, MpDeviceHead* b, MpCharTable* table);
  static void charSize(DITBL*, MpDeviceHead* b, MpCharTable* t);
  static int charInfo(DITBL*, MpDeviceHead* b, MpCharTable* t);
  static void singleByte(DITBL* d, PRINF*, MpConversionRecord* r);
  static void doubleByte(DITBL* d, PRINF*, MpConversionRecord* r);

  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::vector<RecordedRun> runs_;
  std::vector<RecordedControl> controls_;
  std::vector<std::vector<BYTE>> blocks_;
  MpBackendTable table_{};
  MpCommandRoutines commands_{};
  MpTextRoutines text_{};
  MpCodeRoutines codes_{};
};
