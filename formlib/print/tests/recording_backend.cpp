#include "recording_backend.h"

#include <algorithm>

RecordingBackend* RecordingBackend::current = nullptr;

RecordingBackend::RecordingBackend() {
  table_.chooseKind = chooseKind;
  table_.open = open;
  table_.control = control;
  table_.pageStart = pageStart;
  table_.close = close;
  current = this;
  MpSetBackend(MP_BACKEND_FILE, &table_);
  MpSetBackend(MP_BACKEND_PRINTER, &table_);
}

RecordingBackend::~RecordingBackend() {
  MpSetBackend(MP_BACKEND_FILE, nullptr);
  MpSetBackend(MP_BACKEND_PRINTER, nullptr);
  current = nullptr;
}

void RecordingBackend::record(const std::string& call) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(call);
}

std::vector<std::string> RecordingBackend::calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

size_t RecordingBackend::count(const std::string& call) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return size_t(std::count(calls_.begin(), calls_.end(), call));
}

void RecordingBackend::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
}

int RecordingBackend::chooseKind(MpStatusContext*, DITBL* d, const DolpEnvRecord* env) {
  current->record(env->fileOutputKind ? "file" : "printer");
  d->printer->modelKind = env->fileOutputKind ? BYTE(MP_PRINTER_STREAM + env->fileOutputKind - 1) : 1;
  d->printer->resolutionX = d->printer->resolutionY = 600;
  return 0;
}

MpDeviceHead* RecordingBackend::open(MpStatusContext*, DITBL*) {
  current->record("open");
  return new MpDeviceHead();
}

int RecordingBackend::control(MpStatusContext* s, DITBL*, MpDeviceHead*, int control) {
  current->record("control " + std::to_string(control));
  return current->onControl ? current->onControl(s, control) : 0;
}

int RecordingBackend::pageStart(MpStatusContext*, DITBL* d, MpDeviceHead*) {
  d->pageOutputKind = 1;
  return 0;
}

int RecordingBackend::close(MpStatusContext* s, DITBL*, MpDeviceHead* block) {
  current->record("close");
  delete block;
  if (current->closeResult < 0) {
    s->status = MpStatusWord('1', '8', 0x20, 0);
    return current->closeResult;
  }
  return 0;
}
