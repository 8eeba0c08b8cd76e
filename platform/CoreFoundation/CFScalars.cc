/*
 * Implements the boolean, number, data, date and archiver UID objects on top of the shared
 * runtime. Create functions return a new object holding one reference, while getters check the
 * type through CFCheckedObject before casting. A number holds either a 64-bit integer or a double,
 * chosen by its float flag, and CFNumberGetValue converts from that form to the requested one,
 * reporting whether the value survived unchanged. The two boolean constants are immortal, so
 * retain and release leave them alone.
 */
#include "CFScalars.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

__CFBoolean *MakeBoolean(bool value) {
    auto *b = new __CFBoolean(value);
    CFMakeImmortal(b);
    return b;
}

const __CFNumber *CheckedNumber(CFNumberRef n, const char *caller) {
    return static_cast<const __CFNumber *>(CFCheckedObject(n, kCFNumberTypeID, caller));
}

// Stores the narrowed value even when it does not fit, then widens it again to detect the loss:
// 300 as int8_t is stored as 44 and returns false. Copying with memcpy puts no alignment demand on
// the output pointer.
template <typename T>
bool StoreInteger(int64_t v, void *out) {
    T t = static_cast<T>(v);
    std::memcpy(out, &t, sizeof t);
    return static_cast<int64_t>(t) == v;
}

// Uses the same round trip for reals: 0.5 survives as a float, 0.1 does not. NaN never equals
// itself, so it needs its own test to count as stored.
template <typename T>
bool StoreReal(double v, void *out) {
    T t = static_cast<T>(v);
    std::memcpy(out, &t, sizeof t);
    return static_cast<double>(t) == v || std::isnan(v);
}

}  // namespace

// CFEqual has already matched the types, so the cast holds. If either side is real, both are
// compared as doubles and 3 equals 3.0; two integers are compared directly, which keeps large
// values distinct that would round to the same double.
bool __CFNumber::Equal(const CFObject *other) const {
    auto *b = static_cast<const __CFNumber *>(other);
    if (isFloat || b->isFloat) {
        double x = isFloat ? real : static_cast<double>(integer);
        double y = b->isFloat ? b->real : static_cast<double>(b->integer);
        return x == y;
    }
    return integer == b->integer;
}

// Truncation gives 3.0 the same hash as the integer 3, which Equal treats as equal. 2.5 hashes to
// 2, an acceptable collision.
CFHashCode __CFNumber::Hash() const {
    return isFloat ? static_cast<CFHashCode>(static_cast<int64_t>(real)) : static_cast<CFHashCode>(integer);
}

bool __CFData::Equal(const CFObject *other) const { return bytes == static_cast<const __CFData *>(other)->bytes; }

CFTypeRef CFKeyedArchiverUIDCreate(uint64_t value) { return new __CFKeyedArchiverUID(value); }

uint64_t CFKeyedArchiverUIDGetValue(CFTypeRef uid) {
    return static_cast<const __CFKeyedArchiverUID *>(CFCheckedObject(uid, kCFKeyedArchiverUIDTypeID, "UID"))->value;
}

// The bits are kept in a signed field, so values from 2^63 up turn negative: all 64 bits set is
// stored as -1.
CFNumberRef CFNumberCreateWithBits(uint64_t bits) {
    auto *n = new __CFNumber();
    n->integer = static_cast<int64_t>(bits);
    return n;
}

extern "C" {

// Both constants are built during static initialization, so static initializers in other source
// files cannot count on them being set yet.
const CFBooleanRef kCFBooleanTrue = MakeBoolean(true);
const CFBooleanRef kCFBooleanFalse = MakeBoolean(false);

CFTypeID CFBooleanGetTypeID(void) { return kCFBooleanTypeID; }
CFTypeID CFNumberGetTypeID(void) { return kCFNumberTypeID; }
CFTypeID CFDataGetTypeID(void) { return kCFDataTypeID; }
CFTypeID CFDateGetTypeID(void) { return kCFDateTypeID; }

Boolean CFBooleanGetValue(CFBooleanRef boolean) {
    return static_cast<const __CFBoolean *>(CFCheckedObject(boolean, kCFBooleanTypeID, "CFBooleanGetValue"))->value;
}

// theType decides how many bytes are read from valuePtr, so it must match the caller's variable.
// Integers are widened to 64 bits and floats to double.
CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType theType, const void *valuePtr) {
    if (valuePtr == nullptr) return nullptr;
    auto *n = new __CFNumber();
    switch (theType) {
    case kCFNumberSInt8Type: case kCFNumberCharType: n->integer = *static_cast<const int8_t *>(valuePtr); break;
    case kCFNumberSInt16Type: case kCFNumberShortType: n->integer = *static_cast<const int16_t *>(valuePtr); break;
    case kCFNumberSInt32Type: case kCFNumberIntType: n->integer = *static_cast<const int32_t *>(valuePtr); break;
    case kCFNumberSInt64Type: case kCFNumberLongLongType: n->integer = *static_cast<const int64_t *>(valuePtr); break;
    case kCFNumberLongType: case kCFNumberCFIndexType: n->integer = *static_cast<const long *>(valuePtr); break;
    case kCFNumberFloat32Type: case kCFNumberFloatType:
        n->isFloat = true, n->real = *static_cast<const float *>(valuePtr);
        break;
    case kCFNumberFloat64Type: case kCFNumberDoubleType:
        n->isFloat = true, n->real = *static_cast<const double *>(valuePtr);
        break;
    default:
        // Going through CFRelease also takes the discarded number off the live object count.
        CFRelease(n);
        return nullptr;
    }
    return n;
}

Boolean CFNumberIsFloatType(CFNumberRef number) { return CheckedNumber(number, "CFNumberIsFloatType")->isFloat; }

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void *valuePtr) {
    const __CFNumber *n = CheckedNumber(number, "CFNumberGetValue");
    if (valuePtr == nullptr) return false;
    bool isReal = theType == kCFNumberFloat32Type || theType == kCFNumberFloatType ||
                  theType == kCFNumberFloat64Type || theType == kCFNumberDoubleType;
    if (isReal) {
        double v = n->isFloat ? n->real : static_cast<double>(n->integer);
        // Doubles hold every integer only up to 2^53. 9007199254740993 becomes 9007199254740992,
        // so casting back differs and the call returns false, though the rounded value is still
        // stored.
        bool exact = n->isFloat || static_cast<int64_t>(v) == n->integer;
        bool ok = (theType == kCFNumberFloat32Type || theType == kCFNumberFloatType) ? StoreReal<float>(v, valuePtr)
                                                                                    : StoreReal<double>(v, valuePtr);
        return ok && exact;
    }
    int64_t v = n->integer;
    bool exact = true;
    if (n->isFloat) {
        double r = n->real;
        // The range is tested before the cast because converting an out-of-range double is
        // undefined. -2^63 is allowed, but 2^63 is one past the largest int64_t. A value such as
        // 2.5 fails the whole-number test, so 0 is stored and false returned.
        exact = std::isfinite(r) && std::trunc(r) == r && r >= -9.2233720368547758e18 && r < 9.2233720368547758e18;
        v = exact ? static_cast<int64_t>(r) : 0;
    }
    bool ok;
    switch (theType) {
    case kCFNumberSInt8Type: case kCFNumberCharType: ok = StoreInteger<int8_t>(v, valuePtr); break;
    case kCFNumberSInt16Type: case kCFNumberShortType: ok = StoreInteger<int16_t>(v, valuePtr); break;
    case kCFNumberSInt32Type: case kCFNumberIntType: ok = StoreInteger<int32_t>(v, valuePtr); break;
    case kCFNumberSInt64Type: case kCFNumberLongLongType: ok = StoreInteger<int64_t>(v, valuePtr); break;
    case kCFNumberLongType: case kCFNumberCFIndexType: ok = StoreInteger<long>(v, valuePtr); break;
    // An unknown type writes nothing to the caller's buffer.
    default: return false;
    }
    return ok && exact;
}

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8 *bytes, CFIndex length) {
    // A null pointer is accepted only with length zero, which gives an empty data object.
    if (length < 0 || (length > 0 && bytes == nullptr)) return nullptr;
    auto *d = new __CFData();
    // The bytes are copied, so the caller may free or reuse its buffer afterwards.
    d->bytes.assign(bytes, bytes + length);
    return d;
}

CFIndex CFDataGetLength(CFDataRef theData) {
    return static_cast<CFIndex>(
        static_cast<const __CFData *>(CFCheckedObject(theData, kCFDataTypeID, "CFDataGetLength"))->bytes.size());
}

// Points into the object's own storage and takes no reference, so the pointer must not be used
// after the data object is gone.
const UInt8 *CFDataGetBytePtr(CFDataRef theData) {
    return static_cast<const __CFData *>(CFCheckedObject(theData, kCFDataTypeID, "CFDataGetBytePtr"))->bytes.data();
}

CFDateRef CFDateCreate(CFAllocatorRef, CFAbsoluteTime at) { return new __CFDate(at); }

CFAbsoluteTime CFDateGetAbsoluteTime(CFDateRef theDate) {
    return static_cast<const __CFDate *>(CFCheckedObject(theDate, kCFDateTypeID, "CFDateGetAbsoluteTime"))->at;
}

}  // extern "C"
