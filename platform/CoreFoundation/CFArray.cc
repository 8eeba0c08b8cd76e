/*
 * Arrays held as a vector of pointers, with a set of callbacks that says how values are retained,
 * released and compared. The C functions check the object's type first, then mutability and index
 * where they matter, before they touch the vector. A slot owns the reference its retain callback
 * gave, so what goes in passes through Retain and what leaves passes through Release. Creation and
 * copying follow the same rule, each new array taking references of its own.
 */
#include "CFContainers.h"

namespace {

const void *RetainCF(CFAllocatorRef, const void *value) { return CFRetain(value); }
void ReleaseCF(CFAllocatorRef, const void *value) { CFRelease(value); }
Boolean EqualCF(const void *a, const void *b) { return CFEqual(a, b); }

__CFArray *CheckedArray(CFArrayRef array, const char *caller) {
    return const_cast<__CFArray *>(static_cast<const __CFArray *>(CFCheckedObject(array, kCFArrayTypeID, caller)));
}

__CFArray *CheckedMutableArray(CFMutableArrayRef array, const char *caller) {
    __CFArray *a = CheckedArray(array, caller);
    if (!a->mutableObject) CFFatal("change to an immutable array", array);
    return a;
}

// limit is exclusive: callers pass the count to name an existing value, or the count + 1 where the
// place just past the end is allowed too.
void CheckIndex(const __CFArray *a, CFIndex idx, CFIndex limit) {
    if (idx < 0 || idx >= limit) CFFatal("array index out of range", a);
}

}  // namespace

__CFArray::__CFArray(const CFArrayCallBacks *cb) : CFObject(kCFArrayTypeID) {
    if (cb != nullptr) callBacks = *cb;
}

// What the callback returns is what gets stored, and it may differ from the pointer passed in.
// Without a callback the pointer is kept as it is, with no ownership.
const void *__CFArray::Retain(const void *value) const {
    return callBacks.retain ? callBacks.retain(nullptr, value) : value;
}

void __CFArray::Release(const void *value) const {
    if (callBacks.release) callBacks.release(nullptr, value);
}

void __CFArray::Finalize() {
    for (const void *value : values) Release(value);
    values.clear();
    values.shrink_to_fit();
}

// other must already be known to be an array, as the cast checks nothing. Order counts, and only
// this array's equal callback is asked; without one, values match by pointer alone.
bool __CFArray::Equal(const CFObject *other) const {
    auto *b = static_cast<const __CFArray *>(other);
    if (values.size() != b->values.size()) return false;
    for (size_t i = 0; i < values.size(); i++) {
        const void *x = values[i], *y = b->values[i];
        if (x == y) continue;
        if (!callBacks.equal || !callBacks.equal(x, y)) return false;
    }
    return true;
}

extern "C" {

const CFArrayCallBacks kCFTypeArrayCallBacks = {0, RetainCF, ReleaseCF, nullptr, EqualCF};

CFTypeID CFArrayGetTypeID(void) { return kCFArrayTypeID; }

CFArrayRef CFArrayCreate(CFAllocatorRef, const void **values, CFIndex numValues, const CFArrayCallBacks *callBacks) {
    if (numValues < 0 || (numValues > 0 && values == nullptr)) return nullptr;
    auto *array = new __CFArray(callBacks);
    array->values.reserve(static_cast<size_t>(numValues));
    for (CFIndex i = 0; i < numValues; i++) array->values.push_back(array->Retain(values[i]));
    return array;
}

CFArrayRef CFArrayCreateCopy(CFAllocatorRef alloc, CFArrayRef theArray) {
    const __CFArray *source = CheckedArray(theArray, "CFArrayCreateCopy");
    // Nothing can change an immutable source through these calls, so the copy is the same object
    // with one more reference, which the caller must release as for a new one.
    if (!source->mutableObject) return static_cast<CFArrayRef>(CFRetain(theArray));
    return CFArrayCreate(alloc, const_cast<const void **>(source->values.data()),
                         static_cast<CFIndex>(source->values.size()), &source->callBacks);
}

CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef, CFIndex capacity, const CFArrayCallBacks *callBacks) {
    if (capacity < 0) return nullptr;
    auto *array = new __CFArray(callBacks);
    array->mutableObject = true;
    return array;
}

CFMutableArrayRef CFArrayCreateMutableCopy(CFAllocatorRef, CFIndex capacity, CFArrayRef theArray) {
    const __CFArray *source = CheckedArray(theArray, "CFArrayCreateMutableCopy");
    // A capacity of 0 sets no bound; any other must hold the source. For 5 values, 0 and 5 pass
    // while 3 gives NULL. The number is not kept, so the copy can grow past it.
    if (capacity < 0 || (capacity > 0 && capacity < static_cast<CFIndex>(source->values.size()))) return nullptr;
    auto *array = new __CFArray(&source->callBacks);
    array->mutableObject = true;
    array->values.reserve(source->values.size());
    for (const void *value : source->values) array->values.push_back(array->Retain(value));
    return array;
}

CFIndex CFArrayGetCount(CFArrayRef theArray) {
    return static_cast<CFIndex>(CheckedArray(theArray, "CFArrayGetCount")->values.size());
}

const void *CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx) {
    const __CFArray *a = CheckedArray(theArray, "CFArrayGetValueAtIndex");
    CheckIndex(a, idx, static_cast<CFIndex>(a->values.size()));
    return a->values[static_cast<size_t>(idx)];
}

void CFArrayAppendValue(CFMutableArrayRef theArray, const void *value) {
    __CFArray *a = CheckedMutableArray(theArray, "CFArrayAppendValue");
    a->values.push_back(a->Retain(value));
}

void CFArrayInsertValueAtIndex(CFMutableArrayRef theArray, CFIndex idx, const void *value) {
    __CFArray *a = CheckedMutableArray(theArray, "CFArrayInsertValueAtIndex");
    CheckIndex(a, idx, static_cast<CFIndex>(a->values.size()) + 1);
    a->values.insert(a->values.begin() + idx, a->Retain(value));
}

void CFArraySetValueAtIndex(CFMutableArrayRef theArray, CFIndex idx, const void *value) {
    __CFArray *a = CheckedMutableArray(theArray, "CFArraySetValueAtIndex");
    // With 3 values, idx 0 to 2 replaces and idx 3 appends.
    CheckIndex(a, idx, static_cast<CFIndex>(a->values.size()) + 1);
    // Retained before the old value is released: when both are the same object and the array holds
    // its last reference, the other order would destroy it before it is stored again.
    const void *kept = a->Retain(value);
    if (idx == static_cast<CFIndex>(a->values.size())) {
        a->values.push_back(kept);
    } else {
        a->Release(a->values[static_cast<size_t>(idx)]);
        a->values[static_cast<size_t>(idx)] = kept;
    }
}

void CFArrayRemoveValueAtIndex(CFMutableArrayRef theArray, CFIndex idx) {
    __CFArray *a = CheckedMutableArray(theArray, "CFArrayRemoveValueAtIndex");
    CheckIndex(a, idx, static_cast<CFIndex>(a->values.size()));
    // The slot goes before the reference does, so a release callback that looks at the array no
    // longer finds the value there.
    const void *gone = a->values[static_cast<size_t>(idx)];
    a->values.erase(a->values.begin() + idx);
    a->Release(gone);
}

void CFArrayRemoveAllValues(CFMutableArrayRef theArray) {
    __CFArray *a = CheckedMutableArray(theArray, "CFArrayRemoveAllValues");
    // The array is already empty when the first release runs, and a callback that changes it
    // cannot disturb this loop, which walks a separate vector.
    std::vector<const void *> gone;
    gone.swap(a->values);
    for (const void *value : gone) a->Release(value);
}

}  // extern "C"
