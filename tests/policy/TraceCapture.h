#pragma once
// The trace capture lives in tests/support; this name stays for test files
// that still include it by its old path.
#include "../support/TraceCapture.h"
