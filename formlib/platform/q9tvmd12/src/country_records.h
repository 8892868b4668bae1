// Inside the country information library: the choice of the current record.
#pragma once

#include "q9tvmd12/q9tvmd12.h"

namespace md12 {

// Reads the profile's country, makes its record current and, when copy is
// not null, fills copy with the record, the profile's code and the lengths.
void chooseFromProfile(MdCountryRecord* copy);
// The current record, chosen from the profile on first use.
const MdCountryRecord& currentRecord();

}  // namespace md12
