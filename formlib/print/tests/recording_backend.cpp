#include "recording_backend.h"

#include <algorithm>

RecordingBackend* RecordingBackend::current = nullptr;

RecordingBackend::RecordingBackend() {
  commands_.carriageReturn = carriageReturn;
  commands_.horizontalPosition = horizontalPosition;
  commands_.ruledLine = ruledLine;
  commands_.box = box;
  text_.runWrite = runWrite;
  table_.chooseKind = chooseKind;
  table_.open = open;
  table_.control = control;
  table_.pageStart = pageStart;
  table_.close = close;
  table_.localTime = localTime;
  table_.commands = &commands_;
  table_.text = &text_;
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

std::vector<RecordedRun> RecordingBackend::runs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return runs_;
}

std::vector<RecordedControl> RecordingBackend::controls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return controls_;
}

std::vector<std::vector<BYTE>> RecordingBackend::blocks() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return blocks_;
}

void RecordingBackend::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
  runs_.clear();
  controls_.clear();
  blocks_.clear();
}

int RecordingBackend::chooseKind(MpStatusContext*, DITBL* d, const DolpEnvRecord* env) {
  current->record(env->fileOutputKind ? "file" : "printer");
  d->printer->modelKind = env->fileOutputKind ? BYTE(MP_PRINTER_STREAM + env->fileOutputKind - 1) : 1;
  d->printer->resolutionX = d->printer->resolutionY = 600;
  if (current->configurePrinter) current->configurePrinter(d->printer);
  return 0;
}

MpDeviceHead* RecordingBackend::open(MpStatusContext*, DITBL*) {
  current->record("open");
  return new MpDeviceHead();
}

int RecordingBackend::control(MpStatusContext* s, DITBL* d, MpDeviceHead*, int control) {
  current->record("control " + std::to_string(control));
  {
    std::lock_guard<std::mutex> lock(current->mutex_);
    current->controls_.push_back({control, d->pageCounter});
  }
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

int RecordingBackend::localTime(SYSTEMTIME* now) {
  if (current->clock) return current->clock(now);
  GetLocalTime(now);
  return 0;
}

int RecordingBackend::carriageReturn(MpStatusContext*, DITBL*, MpDeviceHead* b) {
  b->currentX = b->originX;
  return 0;
}

int RecordingBackend::horizontalPosition(MpStatusContext*, DITBL*, MpDeviceHead* b, LONG value) {
  b->currentX = value + b->originX;
  return 0;
}

int RecordingBackend::ruledLine(MpStatusContext*, DITBL*, MpDeviceHead*, const BYTE* rule64) {
  std::lock_guard<std::mutex> lock(current->mutex_);
  current->blocks_.emplace_back(rule64, rule64 + 64);
  return 0;
}

int RecordingBackend::box(MpStatusContext*, DITBL*, MpDeviceHead*, const BYTE* box88) {
  std::lock_guard<std::mutex> lock(current->mutex_);
  current->blocks_.emplace_back(box88, box88 + 88);
  return 0;
}

int RecordingBackend::runWrite(MpStatusContext*, DITBL* d, MpDeviceHead* b, MpCharTable* t) {
  const MpPrintState& p = b->print;
  RecordedRun r{};
  r.page = d->pageCounter;
  r.x = b->currentX;
  r.y = b->currentY;
  r.originX = b->originX;
  r.originY = b->originY;
  r.startX = t->startX;
  r.baselineY = t->baselineY;
  r.baselineOffset = p.baselineOffset;
  r.text.assign(reinterpret_cast<const char*>(t->text) + t->start, t->lineCount);
  r.textKind = p.textKind;
  r.textCodeKind = p.textCodeKind;
  r.dbSize = p.dbSize;
  r.sbSize = p.sbSize;
  r.dbPitch = p.dbPitch;
  r.sbPitch = p.sbPitch;
  r.dbFace = p.dbFace;
  r.sbFace = p.sbFace;
  r.colour = p.colour;
  r.decoration = p.decorationMarks;
  r.lineMarks = p.lineMarks;
  r.textFlow = p.textFlow;
  std::lock_guard<std::mutex> lock(current->mutex_);
  current->runs_.push_back(r);
  return 0;
}
