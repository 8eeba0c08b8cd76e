// Plists no writer makes, built by hand: binary ones that are small on disk
// and huge once their shared references are expanded, XML that hides its
// nesting from a reader that does not tokenize as libplist does.
#ifndef LOGINNOTICE_TESTS_HOSTILEPLISTS_H
#define LOGINNOTICE_TESTS_HOSTILEPLISTS_H

#include <cstddef>
#include <string>

// n arrays, each holding the next one twice: 2^n values once expanded, from
// a file of a few hundred bytes.
std::string ReferenceBomb(int n);

// A domain whose list holds one entry (path "/a") whose "Extra" is an
// array of `chains` chains of `length` nested arrays, the innermost array of
// each chain holding the outermost of the chain before it. Read in the
// file's order no array lies more than length + 4 deep, yet once the shared
// chains are expanded the arrays nest 3 + chains × length deep (the domain's
// dictionary at depth 0), length × chains × (chains + 1) / 2 of them.
std::string SharedChains(int chains, int length);

// A domain whose login-item list holds `outer` references to one entry, a
// dictionary whose "Extra" is an array of `inner` references to one string
// of `length` times `unit`: outer × inner copies of the string once
// expanded. The string is stored as ASCII when unit is, else as UTF-16.
std::string SharedTextBomb(size_t outer, size_t inner, size_t length, char16_t unit = 'x');

// `depth` nested arrays (as the list's dictionary's second key, after a
// list of one entry) where after every `every` levels comes
// before + 2 × `every` "</array>" + after: a construct libplist reads as
// one thing (a comment, a declaration, a quoted attribute...), so its tree
// is `depth` deep, while a reader that takes the closing tags as tags sees
// no depth at all.
std::string NestingBehind(int depth, int every, const std::string &before, const std::string &after);

#endif
