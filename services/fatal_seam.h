// A pause for the fatal report's tests: when set, the thread that has just
// claimed the report runs it before anything is shown, so that a test can
// hold the claim open while other threads fail. Never set in the program.
#pragma once

extern void (*g_fatalReportClaimed)();
