#ifndef LOGINNOTICE_CFSCALARS_H
#define LOGINNOTICE_CFSCALARS_H

#include "CFRuntime.h"

#include <vector>

struct __CFBoolean : CFObject {
    explicit __CFBoolean(bool v) : CFObject(kCFBooleanTypeID), value(v) {}
    const bool value;
};

// Integers are held as 64 bits; a plist's unsigned 64-bit values keep their
// bit pattern, so they are written back as they were read.
struct __CFNumber : CFObject {
    __CFNumber() : CFObject(kCFNumberTypeID) {}
    bool Equal(const CFObject *other) const override;
    CFHashCode Hash() const override;

    bool isFloat = false;
    int64_t integer = 0;
    double real = 0;
};

struct __CFData : CFObject {
    __CFData() : CFObject(kCFDataTypeID) {}
    bool Equal(const CFObject *other) const override;
    CFHashCode Hash() const override { return bytes.size(); }
    std::vector<UInt8> bytes;
};

struct __CFDate : CFObject {
    explicit __CFDate(CFAbsoluteTime t) : CFObject(kCFDateTypeID), at(t) {}
    bool Equal(const CFObject *other) const override { return at == static_cast<const __CFDate *>(other)->at; }
    CFHashCode Hash() const override { return static_cast<CFHashCode>(at); }
    const CFAbsoluteTime at;
};

// The plist "UID" value of keyed archives, kept so that such files round-trip.
struct __CFKeyedArchiverUID : CFObject {
    explicit __CFKeyedArchiverUID(uint64_t v) : CFObject(kCFKeyedArchiverUIDTypeID), value(v) {}
    bool Equal(const CFObject *other) const override {
        return value == static_cast<const __CFKeyedArchiverUID *>(other)->value;
    }
    CFHashCode Hash() const override { return static_cast<CFHashCode>(value); }
    const uint64_t value;
};

CFTypeRef CFKeyedArchiverUIDCreate(uint64_t value);
uint64_t CFKeyedArchiverUIDGetValue(CFTypeRef uid);
CFNumberRef CFNumberCreateWithBits(uint64_t bits);

#endif
