// Marks a printf-style function so that the compiler checks every call's arguments against its
// format (GCC and Clang; nothing on other compilers). Arguments: the 1-based position of the
// format and of the first variadic argument (a member function counts `this` as 1).
#pragma once

// MinGW's GCC checks the Microsoft runtime's formats under "printf"; "gnu_printf" checks the
// C99 ones its C++ programs call. Clang knows no "gnu_printf"; its "printf" check for this
// target takes both the C99 and the Microsoft forms.
#if defined(__clang__)
#define PRINTF_LIKE(formatIndex, firstArgument) \
    __attribute__((format(printf, formatIndex, firstArgument)))
#elif defined(__GNUC__)
#define PRINTF_LIKE(formatIndex, firstArgument) \
    __attribute__((format(gnu_printf, formatIndex, firstArgument)))
#else
#define PRINTF_LIKE(formatIndex, firstArgument)
#endif
