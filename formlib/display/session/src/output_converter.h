// The converter of the record code that the field output reads, held for
// one output of record data into fields: EUC for record code kinds 1, 3
// and 4, VUD for kind 5, none for Shift-JIS and Unicode sessions (as the
// data write opens it).
#pragma once

#include "cell_operations.h"
#include "window_form.h"

class MdOutputConverter {
 public:
  explicit MdOutputConverter(PCT* io) : form_(MdfWindowFormOf(io)) {
    const int source = form_ ? MdfRecordTextSource(io->session) : -1;
    if (source < 0) return;
    kept_ = form_->converter;
    form_->converter = MdwOpenConversion(source, MD_CODE_SJIS, io->session);
    opened_ = true;
  }
  ~MdOutputConverter() { close(); }
  MdOutputConverter(const MdOutputConverter&) = delete;
  MdOutputConverter& operator=(const MdOutputConverter&) = delete;
  bool ok() const { return !opened_ || form_->converter; }
  // 0, or -1 when the conversion would not close.
  LONG close() {
    if (!opened_) return 0;
    MdConversionHandle* c = form_->converter;
    form_->converter = kept_;
    opened_ = false;
    return c && MdwCloseConversion(c) != 0 ? -1 : 0;
  }

 private:
  MdWindowForm* form_;
  MdConversionHandle* kept_ = nullptr;
  bool opened_ = false;
};
