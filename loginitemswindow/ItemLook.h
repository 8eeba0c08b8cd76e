// How an item is shown: its name and icon.
#ifndef LOGINNOTICE_LOGINITEMSWINDOW_ITEMLOOK_H
#define LOGINNOTICE_LOGINITEMSWINDOW_ITEMLOOK_H

#include <string>

// A desktop entry's Name and Icon (in this locale); a bundle's
// CFBundleDisplayName or CFBundleName and the image its CFBundleIconFile
// names in Contents/Resources, where GTK can read it; else the file name
// and no icon. Never fails: what cannot be read is left out.
void LookUpItem(const std::string &path, std::string *name /* out */, std::string *icon /* out */);

#endif
