// What the C++20 library of Debian's Emscripten (3.1.6, libc++ 13) lacks and this program uses:
// std::bit_cast (the terrain query) and std::from_chars for double (the .x loader's number
// parser; libc++ 13 has the integer forms only). Force-included into every C++ file of the
// browser build (cmake/web.cmake); each piece stands aside once the library has its own.
//
// from_chars: the same result as the standard function in the general format: no leading white space or
// '+', no hexadecimal prefix ("0x1p3" reads as 0 and stops at the x), inf / infinity / nan and
// nan(...) accepted, result_out_of_range with the value unchanged when the number overflows.
// Emscripten's strtod is correctly rounded and its locale is always "C", as from_chars is.
#pragma once

#include <bit>
#include <charconv>

#if defined(_LIBCPP_VERSION) && !defined(__cpp_lib_bit_cast)
#include <type_traits>
namespace std {
template <class To, class From>
    requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace std {

inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format = chars_format::general) {
    from_chars_result none{first, errc::invalid_argument};
    if (first == nullptr || last <= first) return none;
    const char* p = first;
    if (*p == '-') ++p;
    if (p == last) return none;
    const unsigned char lead = static_cast<unsigned char>(*p);
    if (!(std::isdigit(lead) || lead == '.' || lead == 'i' || lead == 'I' || lead == 'n' || lead == 'N')) return none;
    // strtod needs a terminated string; numbers longer than this are cut, as no real one is.
    char text[128];
    size_t length = static_cast<size_t>(last - first);
    if (length >= sizeof text) length = sizeof text - 1;
    std::memcpy(text, first, length);
    text[length] = '\0';
    // Only a plain decimal number: stop before any hexadecimal x.
    if (p[0] == '0' && p + 1 < last && (p[1] == 'x' || p[1] == 'X')) text[(p - first) + 1] = '\0';
    char* end = nullptr;
    errno = 0;
    const double d = std::strtod(text, &end);
    if (end == text) return none;
    const char* stop = first + (end - text);
    if (errno == ERANGE && std::isinf(d)) return {stop, errc::result_out_of_range};
    value = d;
    return {stop, errc{}};
}

}  // namespace std

#endif
