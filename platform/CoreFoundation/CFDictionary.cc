/*
 * Keeps each dictionary as a vector of pairs searched from the front, and leaves ownership and
 * equality to the callbacks given at creation. The C functions that take a dictionary check its
 * type through CheckedDict, and those that change it also check its mutability; they then combine
 * Find with Add, Replace or an erase. Keys stay distinct because callers look before they add. A
 * position from Find holds only until the pairs change, and nothing here locks.
 */
#include "CFContainers.h"

#include "CFStringInternal.h"

namespace {

const void *RetainCF(CFAllocatorRef, const void *value) { return CFRetain(value); }
void ReleaseCF(CFAllocatorRef, const void *value) { CFRelease(value); }
Boolean EqualCF(const void *a, const void *b) { return CFEqual(a, b); }
CFHashCode HashCF(const void *value) { return CFHash(value); }

// Keys are copied so that a mutable string used as a key cannot change
// under the dictionary.
const void *CopyStringKey(CFAllocatorRef, const void *value) {
    // Both branches return a reference the dictionary owns, so ReleaseCF balances either one.
    if (CFGetTypeID(value) == kCFStringTypeID) return CFStringCreateCopy(nullptr, static_cast<CFStringRef>(value));
    return CFRetain(value);
}

// The cast drops const so that readers and CheckedMutableDict share one check; it grants no right
// to change the dictionary.
__CFDictionary *CheckedDict(CFDictionaryRef dict, const char *caller) {
    return const_cast<__CFDictionary *>(
        static_cast<const __CFDictionary *>(CFCheckedObject(dict, kCFDictionaryTypeID, caller)));
}

__CFDictionary *CheckedMutableDict(CFMutableDictionaryRef dict, const char *caller) {
    __CFDictionary *d = CheckedDict(dict, caller);
    // The reference's C type proves nothing, since an immutable dictionary can be cast to it; the
    // object's own flag decides.
    if (!d->mutableObject) CFFatal("change to an immutable dictionary", dict);
    return d;
}

}  // namespace

// The callback structs are copied, so the caller's need not outlive the call. With null arguments
// the dictionary stores bare pointers and compares them by address.
__CFDictionary::__CFDictionary(const CFDictionaryKeyCallBacks *kcb, const CFDictionaryValueCallBacks *vcb)
    : CFObject(kCFDictionaryTypeID) {
    if (kcb != nullptr) keyCallBacks = *kcb;
    if (vcb != nullptr) valueCallBacks = *vcb;
}

void __CFDictionary::Finalize() {
    for (auto &[key, value] : pairs) {
        if (keyCallBacks.release) keyCallBacks.release(nullptr, key);
        if (valueCallBacks.release) valueCallBacks.release(nullptr, value);
    }
    pairs.clear();
    pairs.shrink_to_fit();
}

CFIndex __CFDictionary::Find(const void *key) const {
    for (size_t i = 0; i < pairs.size(); i++) {
        const void *k = pairs[i].first;
        // Identity comes first: it spares the callback, and is the whole test when there is none.
        // The hash callback is not used, so a miss compares against every stored key.
        if (k == key || (keyCallBacks.equal && keyCallBacks.equal(k, key))) return static_cast<CFIndex>(i);
    }
    return -1;
}

// Appends without looking for an equal key, so the caller must have ruled one out. What the retain
// callbacks return is stored, not the arguments: CopyStringKey may hand back another object.
void __CFDictionary::Add(const void *key, const void *value) {
    const void *k = keyCallBacks.retain ? keyCallBacks.retain(nullptr, key) : key;
    const void *v = valueCallBacks.retain ? valueCallBacks.retain(nullptr, value) : value;
    pairs.emplace_back(k, v);
}

// The new value is retained before the old one is released, so setting the same object again
// cannot drop its last reference. The stored key and its position stay as they were.
void __CFDictionary::Replace(CFIndex at, const void *value) {
    const void *v = valueCallBacks.retain ? valueCallBacks.retain(nullptr, value) : value;
    const void *old = pairs[static_cast<size_t>(at)].second;
    pairs[static_cast<size_t>(at)].second = v;
    if (valueCallBacks.release) valueCallBacks.release(nullptr, old);
}

bool __CFDictionary::Equal(const CFObject *other) const {
    auto *b = static_cast<const __CFDictionary *>(other);
    // With equal counts and distinct keys, finding each key of this dictionary in the other is
    // enough; no second pass is needed. Order does not count: (a, 1), (b, 2) equals (b, 2), (a,
    // 1).
    if (pairs.size() != b->pairs.size()) return false;
    for (auto &[key, value] : pairs) {
        CFIndex at = b->Find(key);
        if (at < 0) return false;
        const void *w = b->pairs[static_cast<size_t>(at)].second;
        if (w != value && !(valueCallBacks.equal && valueCallBacks.equal(value, w))) return false;
    }
    return true;
}

extern "C" {

const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {0, RetainCF, ReleaseCF, nullptr, EqualCF, HashCF};
const CFDictionaryKeyCallBacks kCFCopyStringDictionaryKeyCallBacks = {0, CopyStringKey, ReleaseCF, nullptr,
                                                                      EqualCF, HashCF};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0, RetainCF, ReleaseCF, nullptr, EqualCF};

CFTypeID CFDictionaryGetTypeID(void) { return kCFDictionaryTypeID; }

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef, const void **keys, const void **values, CFIndex numValues,
                                   const CFDictionaryKeyCallBacks *keyCallBacks,
                                   const CFDictionaryValueCallBacks *valueCallBacks) {
    if (numValues < 0 || (numValues > 0 && (keys == nullptr || values == nullptr))) return nullptr;
    auto *dict = new __CFDictionary(keyCallBacks, valueCallBacks);
    dict->pairs.reserve(static_cast<size_t>(numValues));
    for (CFIndex i = 0; i < numValues; i++) {
        // A repeated key keeps its first place and takes the last value: keys a, b, a with values
        // 1, 2, 3 give (a, 3), (b, 2). The search makes building quadratic: 1000 distinct keys
        // cost 499500 comparisons.
        CFIndex at = dict->Find(keys[i]);
        if (at >= 0) dict->Replace(at, values[i]);
        else dict->Add(keys[i], values[i]);
    }
    return dict;
}

CFDictionaryRef CFDictionaryCreateCopy(CFAllocatorRef, CFDictionaryRef theDict) {
    const __CFDictionary *source = CheckedDict(theDict, "CFDictionaryCreateCopy");
    // An immutable source is shared instead of copied; the caller still gets a reference of its
    // own to release.
    if (!source->mutableObject) return static_cast<CFDictionaryRef>(CFRetain(theDict));
    auto *dict = new __CFDictionary(&source->keyCallBacks, &source->valueCallBacks);
    for (auto &[key, value] : source->pairs) dict->Add(key, value);
    return dict;
}

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks *keyCallBacks,
                                                 const CFDictionaryValueCallBacks *valueCallBacks) {
    // Beyond this check the capacity is ignored: it neither reserves room nor limits growth.
    if (capacity < 0) return nullptr;
    auto *dict = new __CFDictionary(keyCallBacks, valueCallBacks);
    dict->mutableObject = true;
    return dict;
}

CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFAllocatorRef, CFIndex capacity, CFDictionaryRef theDict) {
    const __CFDictionary *source = CheckedDict(theDict, "CFDictionaryCreateMutableCopy");
    // Zero states no capacity. A positive one must hold what the source has: for three pairs, 2
    // gives null and 3 succeeds, though later additions may still exceed it.
    if (capacity < 0 || (capacity > 0 && capacity < static_cast<CFIndex>(source->pairs.size()))) return nullptr;
    auto *dict = new __CFDictionary(&source->keyCallBacks, &source->valueCallBacks);
    dict->mutableObject = true;
    dict->pairs.reserve(source->pairs.size());
    for (auto &[key, value] : source->pairs) dict->Add(key, value);
    return dict;
}

CFIndex CFDictionaryGetCount(CFDictionaryRef theDict) {
    return static_cast<CFIndex>(CheckedDict(theDict, "CFDictionaryGetCount")->pairs.size());
}

Boolean CFDictionaryContainsKey(CFDictionaryRef theDict, const void *key) {
    return CheckedDict(theDict, "CFDictionaryContainsKey")->Find(key) >= 0;
}

// The value is not retained for the caller. Null can also be a stored null value when the
// callbacks allow one; CFDictionaryGetValueIfPresent tells the two apart.
const void *CFDictionaryGetValue(CFDictionaryRef theDict, const void *key) {
    const __CFDictionary *d = CheckedDict(theDict, "CFDictionaryGetValue");
    CFIndex at = d->Find(key);
    return at < 0 ? nullptr : d->pairs[static_cast<size_t>(at)].second;
}

Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef theDict, const void *key, const void **value) {
    const __CFDictionary *d = CheckedDict(theDict, "CFDictionaryGetValueIfPresent");
    CFIndex at = d->Find(key);
    if (at < 0) return false;
    if (value != nullptr) *value = d->pairs[static_cast<size_t>(at)].second;
    return true;
}

// Each array given needs room for CFDictionaryGetCount entries. Equal indexes belong to one pair,
// and nothing is retained for the caller.
void CFDictionaryGetKeysAndValues(CFDictionaryRef theDict, const void **keys, const void **values) {
    const __CFDictionary *d = CheckedDict(theDict, "CFDictionaryGetKeysAndValues");
    for (size_t i = 0; i < d->pairs.size(); i++) {
        if (keys != nullptr) keys[i] = d->pairs[i].first;
        if (values != nullptr) values[i] = d->pairs[i].second;
    }
}

// Leaves an existing key's value alone, where CFDictionarySetValue overwrites it and
// CFDictionaryReplaceValue acts on nothing else.
void CFDictionaryAddValue(CFMutableDictionaryRef theDict, const void *key, const void *value) {
    __CFDictionary *d = CheckedMutableDict(theDict, "CFDictionaryAddValue");
    if (d->Find(key) < 0) d->Add(key, value);
}

void CFDictionarySetValue(CFMutableDictionaryRef theDict, const void *key, const void *value) {
    __CFDictionary *d = CheckedMutableDict(theDict, "CFDictionarySetValue");
    CFIndex at = d->Find(key);
    if (at >= 0) d->Replace(at, value);
    else d->Add(key, value);
}

void CFDictionaryReplaceValue(CFMutableDictionaryRef theDict, const void *key, const void *value) {
    __CFDictionary *d = CheckedMutableDict(theDict, "CFDictionaryReplaceValue");
    CFIndex at = d->Find(key);
    if (at >= 0) d->Replace(at, value);
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef theDict, const void *key) {
    __CFDictionary *d = CheckedMutableDict(theDict, "CFDictionaryRemoveValue");
    CFIndex at = d->Find(key);
    if (at < 0) return;
    // The pair is copied out and erased before its references are released, so a release callback
    // that looks into this dictionary cannot find the dying pointers. Erasing moves later pairs
    // down, which keeps insertion order.
    auto [k, v] = d->pairs[static_cast<size_t>(at)];
    d->pairs.erase(d->pairs.begin() + at);
    if (d->keyCallBacks.release) d->keyCallBacks.release(nullptr, k);
    if (d->valueCallBacks.release) d->valueCallBacks.release(nullptr, v);
}

}  // extern "C"
