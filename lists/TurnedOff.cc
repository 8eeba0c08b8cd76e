#include "TurnedOff.h"

#include "LoginItemsNames.h"

bool IsTurnedOff(CFTypeRef entry) {
    if (entry == nullptr || CFGetTypeID(entry) != CFDictionaryGetTypeID()) return false;
    CFTypeRef value = CFDictionaryGetValue(static_cast<CFDictionaryRef>(entry), kLoginItemDisabledKey);
    return value != nullptr && value != kCFBooleanFalse;
}
