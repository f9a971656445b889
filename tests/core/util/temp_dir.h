// Moved to tests/support/files.h; kept until every test includes that one.
#pragma once

#include "files.h"
