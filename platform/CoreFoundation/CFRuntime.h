// The object model behind the C interface: every CF object derives from
// CFObject, which carries the reference count and a magic word that lets
// CFRetain and CFRelease refuse anything that is not a live object.
#ifndef LOGINNOTICE_CFRUNTIME_H
#define LOGINNOTICE_CFRUNTIME_H

#include <CoreFoundation/CoreFoundation.h>

#include <atomic>
#include <cstdint>

enum : CFTypeID {
    kCFRuntimeNotATypeID = 0,
    kCFStringTypeID = 1,
    kCFArrayTypeID,
    kCFDictionaryTypeID,
    kCFBooleanTypeID,
    kCFNumberTypeID,
    kCFDataTypeID,
    kCFDateTypeID,
    kCFURLTypeID,
    kCFBundleTypeID,
    kCFKeyedArchiverUIDTypeID,
};

struct CFObject {
    explicit CFObject(CFTypeID type);
    virtual ~CFObject();
    CFObject(const CFObject &) = delete;
    CFObject &operator=(const CFObject &) = delete;

    // Drops the references this object holds; runs once, when the last
    // reference goes. Kept apart from the destructor so that a zombie (the
    // test build keeps released objects) holds nothing.
    virtual void Finalize() {}
    virtual bool Equal(const CFObject *other) const { return this == other; }
    virtual CFHashCode Hash() const { return reinterpret_cast<uintptr_t>(this) >> 4; }

    uint32_t magic;
    const CFTypeID type;
    std::atomic<long> retainCount{1};
    bool immortal = false;  // shared constants: retain and release do nothing
    bool mutableObject = false;
};

// Aborts with a message naming the fault: the stand-in's answer to misuse
// that would otherwise corrupt memory.
[[noreturn]] void CFFatal(const char *what, const void *object);

// The object behind a reference, checked to be live (and of the type when
// type is not kCFRuntimeNotATypeID); aborts otherwise.
const CFObject *CFCheckedObject(CFTypeRef cf, CFTypeID type, const char *caller);

// Makes an object that will never be released (constants).
void CFMakeImmortal(CFObject *object);

// Marks a container built mutable as immutable, for objects the service
// hands out that nobody may change.
void CFMarkImmutable(CFTypeRef cf);
// For a container built value by value: marked immutable and returned when
// whole, released and NULL when building it failed part way.
CFTypeRef CFMakeImmutableOrRelease(CFTypeRef built, bool whole);
bool CFIsMutable(CFTypeRef cf);

#endif
