// The program's own float sine, cosine, arctangent and arccosine: the same bits on every
// platform. Each is computed in double from IEEE-754 basic operations (+ - * /, square root,
// conversions, integer arithmetic) with a relative error near 1e-15 before the one rounding to
// float, so results are within 1 ulp of the true value for every float argument and correctly
// rounded for nearly all. No C library maths function is called: theirs differ between
// platforms in the last bits.
// Special values follow C's sinf / cosf / atan2f / acosf (C99 Annex F), except that a NaN's
// payload is whatever the basic operations give.
#pragma once

// Radians in, any finite float (the reduction is exact for huge arguments too); +-inf and NaN
// give NaN; math_sin(+-0) = +-0.
float math_sin(float x);
float math_cos(float x);

// Sine and cosine of one argument, reduced once: exactly the bits of math_sin(x) and
// math_cos(x).
void math_sincos(float x, float& s, float& c);

// The angle of the point (x, y) from the +x axis, in [-pi, pi], as C's atan2f.
float math_atan2(float y, float x);

// acos(x) in [0, pi] for x in [-1, 1]; NaN outside. math_acos(1) = +0.
float math_acos(float x);
