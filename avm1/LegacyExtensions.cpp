/*
 * Keeps one process-wide list of callback sets behind a mutex. Adding appends to it, and the four
 * runners each walk their own copy in the order of adding, passing over null callbacks. An
 * extension added while a runner is at work is first seen by the next run.
 */
#include "avm1/LegacyExtensions.h"

#include <mutex>
#include <vector>

namespace avm1 {

namespace {

std::mutex& extensionsLock() {
    static std::mutex m;
    return m;
}

std::vector<LegacyExtension>& extensions() {
    static std::vector<LegacyExtension> list;
    return list;
}

// A copy, so that an extension's work runs without the lock.
std::vector<LegacyExtension> snapshot() {
    std::lock_guard<std::mutex> g(extensionsLock());
    return extensions();
}

} // namespace

void addLegacyExtension(const LegacyExtension& extension) {
    std::lock_guard<std::mutex> g(extensionsLock());
    // The install pointer alone decides: a second entry with the same one, null included, is
    // dropped along with its other callbacks.
    for (const LegacyExtension& e : extensions())
        if (e.install == extension.install) return;
    extensions().push_back(extension);
}

void installLegacyExtensions(ScriptRuntime& rt) {
    for (const LegacyExtension& e : snapshot())
        if (e.install) e.install(rt);
}

void shutdownLegacyExtensions(ScriptRuntime& rt) {
    for (const LegacyExtension& e : snapshot())
        if (e.shutdown) e.shutdown(rt);
}

void frameLegacyExtensions(ScriptRuntime& rt) {
    for (const LegacyExtension& e : snapshot())
        if (e.frame) e.frame(rt);
}

void pollLegacyExtensions(ScriptRuntime& rt) {
    for (const LegacyExtension& e : snapshot())
        if (e.poll) e.poll(rt);
}

} // namespace avm1
