// Internal invariants of the simulation: conditions that hold whenever the code is right, whatever
// the input. Checked in debug and sanitizer builds (STAKOVIN_CHECK_INVARIANTS), where a failure
// names the condition and aborts; compiled out elsewhere, so they cost a release build nothing
// and can never change what it computes.
#pragma once

#include "math/vec3.h"

[[noreturn]] void invariant_failed(const char* condition, const char* file, int line);

#if defined(STAKOVIN_CHECK_INVARIANTS)
#define STK_INVARIANT(condition) \
    ((condition) ? static_cast<void>(0) : invariant_failed(#condition, __FILE__, __LINE__))
#else
// Not evaluated: the condition is only named, so its variables count as used.
#define STK_INVARIANT(condition) static_cast<void>(sizeof((condition) ? 1 : 0))
#endif

// All three components finite.
bool vec3_finite(Vec3 v);
// Length within tolerance of 1.
bool vec3_unit(Vec3 v, float tolerance);
