// Whether this process can still open files: GLib ends the whole program
// (it does not return an error) when it cannot get a descriptor it needs.
#ifndef LOGINNOTICE_LAUNCHPLAN_FREEDESCRIPTORS_H
#define LOGINNOTICE_LAUNCHPLAN_FREEDESCRIPTORS_H

#include <string>

// Checks that at least wanted more descriptors can be opened now. False
// with *error ("too many files are open to read it (the limit is N)").
[[nodiscard]] bool CheckFreeDescriptors(int wanted, std::string *error);

#endif
