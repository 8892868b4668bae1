// What the class library's sources share.
#pragma once

#include "w32mfc/w32mfc.h"

namespace zun::mfc {

// The library's own window class for CreateEx without a class name.
const char* plainWindowClass();

}  // namespace zun::mfc

namespace zun::mfc {

// What CDataExchange::Fail throws and UpdateData catches.
struct ExchangeFailed {};

}  // namespace zun::mfc

namespace zun::mfc {

// Offers a message of the program's loop to the thread's contained
// controls (their hosts' PreTranslateMessage); TRUE when one took it.
bool offerToControlHosts(MSG* msg);

}  // namespace zun::mfc
