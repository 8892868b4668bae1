// A fresh ZUN_HOME for one test process, copied from the default home.
#pragma once

#include <string>

namespace zun_test {

// Makes the folder, sets ZUN_HOME to it and returns it.
std::string makeFreshHome();
// Removes it unless ZUN_TEST_KEEP_HOME=1.
void removeHome(const std::string& home);

}  // namespace zun_test
