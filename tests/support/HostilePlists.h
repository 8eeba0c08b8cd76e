// Binary plists that are small on disk and huge once their shared
// references are expanded, built byte by byte: no plist writer makes them.
#ifndef LOGINNOTICE_TESTS_HOSTILEPLISTS_H
#define LOGINNOTICE_TESTS_HOSTILEPLISTS_H

#include <cstddef>
#include <string>

// n arrays, each holding the next one twice: 2^n values once expanded, from
// a file of a few hundred bytes.
std::string ReferenceBomb(int n);

// A domain whose login-item list holds `outer` references to one entry, a
// dictionary whose "Extra" is an array of `inner` references to one string
// of `length` times `unit`: outer × inner copies of the string once
// expanded. The string is stored as ASCII when unit is, else as UTF-16.
std::string SharedTextBomb(size_t outer, size_t inner, size_t length, char16_t unit = 'x');

#endif
