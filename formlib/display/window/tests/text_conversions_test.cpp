#include "conversion_fixture.h"
