// The legacy script runtime of the fuzz targets that need every native
// installed: made once, on the first input, and kept for the others of the
// run (making it was most of each input's time). An input must hand it back
// as it found it: once what the input held is let go, a full collection
// leaves exactly the objects, numbers and zero-count entries the runtime
// had before the first input. end() checks that, so an input that leaks
// into the runtime, or changes what the next one starts from by keeping
// objects, fails where it happens.
#pragma once

#include "FuzzSplice.h"
#include "avm1/PlayerScriptSide.h"
#include "avm1/ScriptRuntime.h"

#include <cstddef>

namespace qelfuzz {

class LegacyRuntime {
public:
    // `install` adds the target's own natives after the common ones.
    template <typename Install>
    static LegacyRuntime& shared(Install install) {
        static LegacyRuntime* kept = [&] {
            auto* r = new LegacyRuntime();
            avm1::installAllNatives(r->rt);
            install(r->rt);
            r->rt.collect();
            r->objects_ = r->rt.objectCount();
            r->numbers_ = r->rt.numberCount();
            r->zct_ = r->rt.zeroCountTableSize();
            return r;
        }();
        return *kept;
    }

    // After an input: a full collection, and the runtime as the input found it.
    void end() {
        rt.collect();
        check(rt.objectCount() == objects_);
        check(rt.numberCount() == numbers_);
        check(rt.zeroCountTableSize() == zct_);
    }

    avm1::ScriptRuntime rt{8};

private:
    LegacyRuntime() = default;
    size_t objects_ = 0;
    size_t numbers_ = 0;
    size_t zct_ = 0;
};

} // namespace qelfuzz
