/*
 * Implements the pools and tables of an ABC block, the checks on raw kind bytes and the version
 * marks on URIs. A pool vector is paired with a map from value to index, and the add helpers
 * consult the map so that an equal value gets its existing index back. Names are built bottom up:
 * strings first, then namespaces, then the multinames that refer to them by index. Code that fills
 * the vectors directly must call reindex() before using the add helpers, since the maps would
 * otherwise not know those entries.
 */
#include "tools/qelc/AbcModel.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace qelc::abc {

bool isValidNsKind(uint8_t k) {
    return k == 0x05 || k == 0x08 || (k >= 0x16 && k <= 0x1A);
}

bool isValidMnKind(uint8_t k) {
    switch (k) {
    case 0x07: case 0x0D: case 0x0F: case 0x10: case 0x11: case 0x12:
    case 0x09: case 0x0E: case 0x1B: case 0x1C: case 0x1D:
        return true;
    default:
        return false;
    }
}

// The namespace kinds share their byte values with NsKind, so 0x05, 0x08 and the range 0x16 to
// 0x1A are accepted beside the plain values.
bool isValidConstKind(uint8_t k) {
    switch (k) {
    case 0x00: case 0x01: case 0x03: case 0x04: case 0x05: case 0x06: case 0x08:
    case 0x0A: case 0x0B: case 0x0C:
        return true;
    default:
        return k >= 0x16 && k <= 0x1A;
    }
}

bool Multiname::isAttribute() const {
    switch (kind) {
    case MnKind::QNameA: case MnKind::RTQNameA: case MnKind::RTQNameLA:
    case MnKind::MultinameA: case MnKind::MultinameLA:
        return true;
    default:
        return false;
    }
}

bool Multiname::hasRuntimeName() const {
    return kind == MnKind::RTQNameL || kind == MnKind::RTQNameLA || kind == MnKind::MultinameL ||
           kind == MnKind::MultinameLA;
}

// The MultinameL kinds are absent because their namespace set is in the pool and just the name
// comes from the stack. RTQNameL needs both, so runtimeParts() gives 2 for it.
bool Multiname::hasRuntimeNamespace() const {
    return kind == MnKind::RTQName || kind == MnKind::RTQNameA || kind == MnKind::RTQNameL ||
           kind == MnKind::RTQNameLA;
}

// The implicit entries fill slot 0 but are not put in the maps, so an add helper does not return 0
// for an equal value: the first addInt(0) on a new block gives index 1. This matters because index
// 0 stands for "none" or "any" in many records.
AbcFile::AbcFile() {
    ints.push_back(0);
    uints.push_back(0);
    doubles.push_back(std::numeric_limits<double>::quiet_NaN());
    strings.emplace_back();
    namespaces.emplace_back();
    nsSets.emplace_back();
    multinames.emplace_back();
}

static uint64_t doubleBits(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// The order and types of the fields must match the key tuple of mnIndex_, and a field added to
// Multiname has to be added to both, or different names would share an index.
static auto mnKey(const Multiname& m) {
    return std::make_tuple(static_cast<uint8_t>(m.kind), m.ns, m.name, m.nsSet, m.base, m.params);
}

uint32_t AbcFile::addInt(int32_t v) {
    // The size before the push is the index the new value will have. try_emplace leaves an
    // existing entry alone, and then nothing is pushed.
    auto [it, added] = intIndex_.try_emplace(v, static_cast<uint32_t>(ints.size()));
    if (added) ints.push_back(v);
    return it->second;
}

uint32_t AbcFile::addUInt(uint32_t v) {
    auto [it, added] = uintIndex_.try_emplace(v, static_cast<uint32_t>(uints.size()));
    if (added) uints.push_back(v);
    return it->second;
}

uint32_t AbcFile::addDouble(double v) {
    auto [it, added] = doubleIndex_.try_emplace(doubleBits(v), static_cast<uint32_t>(doubles.size()));
    if (added) doubles.push_back(v);
    return it->second;
}

uint32_t AbcFile::addString(std::string_view s) {
    // The map compares transparently, so a string already in the pool is found without building a
    // std::string.
    auto it = stringIndex_.find(s);
    if (it != stringIndex_.end()) return it->second;
    uint32_t idx = static_cast<uint32_t>(strings.size());
    strings.emplace_back(s);
    stringIndex_.emplace(std::string(s), idx);
    return idx;
}

uint32_t AbcFile::addNamespace(NsKind kind, uint32_t nameIndex) {
    // Private namespaces bypass the map altogether: two calls with the same name give two indexes.
    if (kind == NsKind::Private) {
        namespaces.push_back({kind, nameIndex});
        return static_cast<uint32_t>(namespaces.size() - 1);
    }
    auto [it, added] = nsIndex_.try_emplace({static_cast<uint8_t>(kind), nameIndex},
                                            static_cast<uint32_t>(namespaces.size()));
    if (added) namespaces.push_back({kind, nameIndex});
    return it->second;
}

uint32_t AbcFile::addNamespace(NsKind kind, std::string_view uri) {
    return addNamespace(kind, addString(uri));
}

uint32_t AbcFile::newPrivateNamespace(std::string_view uri) {
    return addNamespace(NsKind::Private, addString(uri));
}

uint32_t AbcFile::addNsSet(const std::vector<uint32_t>& ns) {
    // The key is the list as given, so {1, 2} and {2, 1} become two sets.
    auto [it, added] = nsSetIndex_.try_emplace(ns, static_cast<uint32_t>(nsSets.size()));
    if (added) nsSets.push_back({ns});
    return it->second;
}

uint32_t AbcFile::addMultiname(const Multiname& mn) {
    auto [it, added] = mnIndex_.try_emplace(mnKey(mn), static_cast<uint32_t>(multinames.size()));
    if (added) multinames.push_back(mn);
    return it->second;
}

uint32_t AbcFile::addQName(uint32_t nsIndex, std::string_view name) {
    return addMultiname(Multiname::qname(nsIndex, addString(name)));
}

uint32_t AbcFile::addPublicQName(std::string_view packageUri, std::string_view name) {
    return addQName(addNamespace(NsKind::PackageNamespace, packageUri), name);
}

uint32_t AbcFile::addTypeName(uint32_t base, uint32_t param) {
    return addMultiname(Multiname::typeName(base, param));
}

uint32_t AbcFile::addMethod(MethodInfo m) {
    methods.push_back(std::move(m));
    return static_cast<uint32_t>(methods.size() - 1);
}

uint32_t AbcFile::addMetadata(Metadata md) {
    metadata.push_back(std::move(md));
    return static_cast<uint32_t>(metadata.size() - 1);
}

// Both vectors grow together, so one index serves for the instance and the class half.
uint32_t AbcFile::addClass(InstanceInfo inst, ClassInfo cls) {
    instances.push_back(std::move(inst));
    classes.push_back(std::move(cls));
    return static_cast<uint32_t>(classes.size() - 1);
}

uint32_t AbcFile::addScript(ScriptInfo s) {
    scripts.push_back(std::move(s));
    return static_cast<uint32_t>(scripts.size() - 1);
}

uint32_t AbcFile::addBody(MethodBody b) {
    bodies.push_back(std::move(b));
    return static_cast<uint32_t>(bodies.size() - 1);
}

// A linear search, so the cost grows with the number of bodies. If several name the method, the
// first is returned.
int64_t AbcFile::findBody(uint32_t method) const {
    for (size_t i = 0; i < bodies.size(); ++i)
        if (bodies[i].method == method) return static_cast<int64_t>(i);
    return -1;
}

// The result points into the pool, so it must not be kept across a call that adds strings.
std::string_view AbcFile::stringAt(uint32_t index) const {
    if (index == 0 || index >= strings.size()) return {};
    return strings[index];
}

void AbcFile::reindex() {
    intIndex_.clear();
    uintIndex_.clear();
    doubleIndex_.clear();
    stringIndex_.clear();
    nsIndex_.clear();
    nsSetIndex_.clear();
    mnIndex_.clear();
    // The first of equal entries wins, as it would have when they were added.
    for (uint32_t i = 1; i < ints.size(); ++i) intIndex_.try_emplace(ints[i], i);
    for (uint32_t i = 1; i < uints.size(); ++i) uintIndex_.try_emplace(uints[i], i);
    for (uint32_t i = 1; i < doubles.size(); ++i) doubleIndex_.try_emplace(doubleBits(doubles[i]), i);
    for (uint32_t i = 1; i < strings.size(); ++i) stringIndex_.try_emplace(strings[i], i);
    // Private entries stay out of the map, as in addNamespace(), so that a later request cannot be
    // merged with one that was read.
    for (uint32_t i = 1; i < namespaces.size(); ++i)
        if (namespaces[i].kind != NsKind::Private)
            nsIndex_.try_emplace({static_cast<uint8_t>(namespaces[i].kind), namespaces[i].name}, i);
    for (uint32_t i = 1; i < nsSets.size(); ++i) nsSetIndex_.try_emplace(nsSets[i].namespaces, i);
    for (uint32_t i = 1; i < multinames.size(); ++i) mnIndex_.try_emplace(mnKey(multinames[i]), i);
}

// An index outside 0 to 24 returns the URI unmarked. Index 0 is U+E294 and appends the bytes EE 8A
// 94.
std::string versionedUri(std::string_view uri, int apiIndex) {
    std::string s(uri);
    if (apiIndex < 0 || apiIndex > kMaxApiIndex) return s;
    uint32_t cp = kApiMarkBase + static_cast<uint32_t>(apiIndex);
    // Three-byte UTF-8 form of a code point in U+0800..U+FFFF.
    s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    return s;
}

int splitVersionMark(std::string_view s, std::string_view* uriOut) {
    // Set first, so that the early returns hand back the whole input. The pointer may be null, and
    // the result is a view into s that lives no longer than its text.
    if (uriOut) *uriOut = s;
    if (s.size() < 3) return -1;
    auto b = [&](size_t i) { return static_cast<uint8_t>(s[s.size() - 3 + i]); };
    // Tests for the shape of a three-byte UTF-8 sequence: a lead byte 1110xxxx and two bytes
    // 10xxxxxx.
    if ((b(0) & 0xF0) != 0xE0 || (b(1) & 0xC0) != 0x80 || (b(2) & 0xC0) != 0x80) return -1;
    uint32_t cp = (uint32_t(b(0) & 0x0F) << 12) | (uint32_t(b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    // Other characters of three bytes end up here too and are kept as part of the URI. EE 8A 96
    // decodes to U+E296 and yields index 2.
    if (cp < kApiMarkBase || cp > kApiMarkBase + kMaxApiIndex) return -1;
    if (uriOut) *uriOut = s.substr(0, s.size() - 3);
    return static_cast<int>(cp - kApiMarkBase);
}

}  // namespace qelc::abc
