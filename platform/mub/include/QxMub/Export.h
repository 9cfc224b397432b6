#pragma once
// What libqxconf offers to programs that link it. The library is built
// with hidden symbols; QX_EXPORT marks the classes and functions of its
// interface (with the platform classes that interface is made of), and
// QX_NO_EXPORT the few members of an exported class that stay the
// library's own. The internal static library links the same objects, so
// the markers change nothing for the tests.

#if defined(__GNUC__) || defined(__clang__)
#define QX_EXPORT __attribute__((visibility("default")))
#define QX_NO_EXPORT __attribute__((visibility("hidden")))
#else
#define QX_EXPORT
#define QX_NO_EXPORT
#endif
