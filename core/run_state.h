// The running flag of the message loop.
// Writers: the app only: run_message_loop (sets 1), main_window_proc (window destroyed) and the
// frame (Esc, the frame limit, a device that could not be reset). Nothing else writes it.
#pragma once

#include <cstdint>

extern int32_t running;  // 1 while the message loop runs
