// The entry point of every unit test executable: doctest's own main, which
// runs the cases the command line picks (--test-case=NAME), or all of them.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include "tests/support/doctest.h"
