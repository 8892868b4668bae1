// A PDF output on the recording back-end with a form of the test's own (20
// lines of 1,200, 80 columns, no fields), reached as its output control
// block, for the tests of the record writer's drawing steps.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_output.h"
#include "media.h"
#include "recording_backend.h"
#include "writer.h"

class FormOutputTest : public ::testing::Test {
 protected:
  // Opens the output on C:\env\<name> and gives it the form.
  void openWithForm(const std::string& name) {
    o_ = openTestOutput(name, &open_, &feedback_, &handle_);
    ASSERT_NE(o_, nullptr);
    s_ = &o_->ownStatus;
    mpccm_StatusReset(s_);
    media_ = pmed_NewDef();
    heights_.assign(20, 1200);
    media_->constants.lineCount = 20;
    media_->constants.columnCount = 80;
    media_->constants.linePositions = heights_.data();
    o_->media = media_;
    ASSERT_EQ(mpcdt_FormLines(s_, o_), 0);
    o_->commandLength = 0;
  }

  void TearDown() override {
    if (!o_) return;
    o_->media = nullptr;
    o_->currentGroup = nullptr;
    o_->currentField = nullptr;
    o_->record = nullptr;
    o_->commandLength = 0;
    MpFeedbackArea f;
    std::memset(&f, ' ', sizeof f);
    DolpCloseEx(handle_, &f);
    media_->constants.linePositions = nullptr;
    pmed_Release(media_, 0);
  }

  DWORD status() const { return mpEffectiveStatus(s_); }

  RecordingBackend backend_;
  MpOpenArea open_{};
  MpFeedbackArea feedback_{};
  void* handle_ = nullptr;
  MpOutput* o_ = nullptr;
  MpStatusContext* s_ = nullptr;
  PMedDef* media_ = nullptr;
  std::vector<WORD> heights_;
};
