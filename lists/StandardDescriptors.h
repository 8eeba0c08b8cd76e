// Standard input, output and error for a program that may be started with
// some of them closed (`loginitems launch >&- 2>&-`). A closed descriptor 0,
// 1 or 2 is the first one the next open() returns, so a list file, a lock or
// a login item's own file would silently become that stream.
#ifndef LOGINNOTICE_STANDARDDESCRIPTORS_H
#define LOGINNOTICE_STANDARDDESCRIPTORS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Opens /dev/null (read and write, inherited by children) on each of the
   descriptors 0, 1 and 2 that is closed. Call it first thing in main, before
   anything can open a file. 1 when all three are open afterwards, 0 when
   /dev/null could not be opened for one of them. */
int OpenClosedStandardDescriptors(void);

#ifdef __cplusplus
}
#endif

#endif
