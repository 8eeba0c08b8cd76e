/*
 * Lays out the array and dictionary objects as vectors of untyped pointers beside a copy of the
 * creator's callbacks, so code that includes it can walk the elements directly. The hashes are
 * bare element counts, cheap but the same for all containers of one size.
 */
#ifndef LOGINNOTICE_CFCONTAINERS_H
#define LOGINNOTICE_CFCONTAINERS_H

#include "CFRuntime.h"

#include <utility>
#include <vector>

struct __CFArray : CFObject {
    explicit __CFArray(const CFArrayCallBacks *callBacks);
    void Finalize() override;
    bool Equal(const CFObject *other) const override;
    CFHashCode Hash() const override { return values.size(); }

    const void *Retain(const void *value) const;
    void Release(const void *value) const;

    CFArrayCallBacks callBacks{};
    std::vector<const void *> values;
};

struct __CFDictionary : CFObject {
    __CFDictionary(const CFDictionaryKeyCallBacks *keyCallBacks, const CFDictionaryValueCallBacks *valueCallBacks);
    void Finalize() override;
    bool Equal(const CFObject *other) const override;
    CFHashCode Hash() const override { return pairs.size(); }

    // Position of key, or -1.
    CFIndex Find(const void *key) const;
    void Add(const void *key, const void *value);
    void Replace(CFIndex at, const void *value);

    // Value-initialized: a dictionary made without callbacks holds null function pointers, which
    // its methods test before calling.
    CFDictionaryKeyCallBacks keyCallBacks{};
    CFDictionaryValueCallBacks valueCallBacks{};
    // Pairs in insertion order: files keep the order they were written in.
    std::vector<std::pair<const void *, const void *>> pairs;
};

#endif
