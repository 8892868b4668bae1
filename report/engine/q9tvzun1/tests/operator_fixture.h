// What the tests of the CASE, string and attribute operators share: a form
// of items laid out in one output record with 5-byte record prefixes, and
// user item records made from script text.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "arithmetic.h"
#include "form_load.h"
#include "engine.h"
#include "run_table.h"

namespace zun1test {

class OperatorTest : public ::testing::Test {
 protected:
  static constexpr int kPrefix = 5;

  void SetUp() override {
    std::memset(&run_, 0, sizeof run_);
    std::memset(&env_, 0, sizeof env_);
    run_.pEnvTbl = &env_;
    run_.cPrefix = kPrefix;
    run_.cRound = 'D';
    run_.cItemType = ITEMTYPE_LONG;
    record_.assign(4096, ' ');
    iRepeat = 1;
    cPatGrp = 0;
  }
  void TearDown() override {
    for (auto& u : users_) freeUser(u.get());
  }
  virtual void freeUser(UsrRec*) {}

  // An item of the form with its field in the output record; with input,
  // also an input data area holding that text.
  MedItem* item(const std::string& name, BYTE type, int length, int digits = 0, const char* input = nullptr,
                int repeat = 1) {
    auto med = std::make_unique<MedItem>();
    std::memset(med.get(), 0, sizeof(MedItem));
    std::strncpy(med->caName, name.c_str(), sizeof med->caName - 1);
    med->cType = type;
    med->wLength = static_cast<WORD>(length);
    med->wSlotWidth = static_cast<WORD>(length + kPrefix);
    med->wDigits = static_cast<WORD>(digits);
    med->wRepeat = static_cast<WORD>(repeat);
    med->pData = record_.data() + used_ + kPrefix;
    used_ += static_cast<size_t>(med->wSlotWidth) * static_cast<size_t>(repeat);
    if (input) {
      inputs_.push_back(std::string(input, static_cast<size_t>(length) * static_cast<size_t>(repeat)));
      med->pInput = inputs_.back().data();
    }
    MedItem* raw = med.get();
    items_.push_back(std::move(med));
    table_.clear();
    for (auto& i : items_) table_.push_back(i.get());
    table_.push_back(nullptr);
    run_.pMedTbl = table_.data();
    return raw;
  }
  // Replaces an item's input data.
  static void input(MedItem* med, const std::string& text) { std::memcpy(med->pInput, text.data(), text.size()); }
  static std::string field(const MedItem* med, int occurrence = 0) {
    return std::string(med->pData + occurrence * med->wSlotWidth, med->wLength);
  }
  static std::string prefix(const MedItem* med, int occurrence = 0) {
    return std::string(med->pData + occurrence * med->wSlotWidth - kPrefix, kPrefix);
  }
  UsrRec* user(const std::string& name) {
    auto u = std::make_unique<UsrRec>();
    std::memset(u.get(), 0, sizeof(UsrRec));
    std::strncpy(u->caName, name.c_str(), sizeof u->caName - 1);
    users_.push_back(std::move(u));
    return users_.back().get();
  }
  // The table that make reads from text for a user item of the target,
  // bound by set: "0", or the code and the operand at fault.
  template <typename Make, typename Set>
  std::string bindTable(MedItem* target, const std::string& text, Make make, Set set) {
    std::string& kept = texts_.emplace_back(text);
    UsrRec* u = user(target->caName);
    char* end = nullptr;
    EXPECT_EQ(make(kept.data(), &end, u, 90), 0) << text;
    char* at = nullptr;
    const int rc = set(&run_, u, target, &at);
    return rc ? std::to_string(rc) + ":" + (at ? at : "") : "0";
  }
  // A zoned number: digits with the sign in the zone of the last one.
  static std::string zoned(const std::string& digits, bool negative = false) {
    std::string z = digits;
    z.back() = static_cast<char>((negative ? 0x50 : 0x40) | (z.back() & 0x0F));
    return z;
  }

  ZunRunTbl run_{};
  PvEnvTbl env_{};
  std::string record_;
  size_t used_ = 0;
  std::vector<std::unique_ptr<MedItem>> items_;
  std::vector<MedItem*> table_;
  std::deque<std::string> inputs_;
  std::deque<std::string> texts_;
  std::vector<std::unique_ptr<UsrRec>> users_;
};

}  // namespace zun1test
