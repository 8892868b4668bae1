// A back-end for tests: it records every device call and answers with fixed
// metrics (PDF file outputs at 600 dpi, printers of family 0).
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "q9tvmp10/q9tvmp10.h"

class RecordingBackend {
 public:
  RecordingBackend();
  ~RecordingBackend();

  std::vector<std::string> calls() const;
  size_t count(const std::string& call) const;
  void clear();

  // Runs inside every device control (after it is recorded).
  std::function<int(MpStatusContext* status, int control)> onControl;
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

  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  MpBackendTable table_{};
};
