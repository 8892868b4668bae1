// The exchanges behind a control's persistence: a binary stream, a
// property bag, and the run that hands read values to the members.
#pragma once

#include "w32mfc/olecontrol.h"

namespace zun::mfc {

class StreamExchange : public CPropExchange {
 public:
  StreamExchange(Mode mode, DWORD version, IStream* stream) : CPropExchange(mode, version), m_stream(stream) {}

 protected:
  BOOL Transfer(LPCSTR name, ZunExchangedValue& value) override;

 private:
  IStream* m_stream;
};

class BagExchange : public CPropExchange {
 public:
  BagExchange(Mode mode, DWORD version, IPropertyBag* bag, IErrorLog* log)
      : CPropExchange(mode, version), m_bag(bag), m_log(log) {}

 protected:
  BOOL Transfer(LPCSTR name, ZunExchangedValue& value) override;

 private:
  IPropertyBag* m_bag;
  IErrorLog* m_log;
};

// Runs that move nothing across a medium: handing read values to the
// members, and giving them the defaults.
class PlainExchange : public CPropExchange {
 public:
  using CPropExchange::CPropExchange;

 protected:
  BOOL Transfer(LPCSTR, ZunExchangedValue&) override { return FALSE; }
};

bool readStateVersion(IStream* stream, DWORD& version);
bool writeStateVersion(IStream* stream, DWORD version);
// S_FALSE when the bag holds no version.
HRESULT readBagVersion(IPropertyBag* bag, IErrorLog* log, DWORD& version);
HRESULT writeBagVersion(IPropertyBag* bag, DWORD version);

}  // namespace zun::mfc
