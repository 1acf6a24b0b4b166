#pragma once
// The legacy objects of one native class, per runtime: each object's native
// data knows its runtime and owner and is listed while it lives, so that a
// frame can visit them and the runtime's end can let them go first.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "avm1/ScriptObject.h"
#include "avm1/ScriptRuntime.h"

namespace coreplayer {

template <class Data>
class LegacyObjectList {
public:
    // The constructor's part: new native data bound to the object made,
    // which takes `kind`. Null when the call constructs nothing.
    Data* bind(avm1::NativeCall& c, uint8_t kind) {
        avm1::ScriptObject* o = c.thisValue.object();
        if (!c.constructing || !o) return nullptr;
        auto data = std::make_unique<Data>();
        data->rt = &c.rt;
        data->owner = o;
        Data* raw = data.get();
        live_[&c.rt].insert(raw);
        o->setKind(kind);
        o->nativeData = std::move(data);
        return raw;
    }
    // The data's destructor's part.
    void forget(Data* d) {
        auto it = live_.find(d->rt);
        if (it != live_.end()) it->second.erase(d);
    }
    bool contains(avm1::ScriptRuntime& rt, Data* d) const {
        auto it = live_.find(&rt);
        return it != live_.end() && it->second.count(d) != 0;
    }
    // A copy: visiting may make and drop objects.
    std::vector<Data*> of(avm1::ScriptRuntime& rt) const {
        auto it = live_.find(&rt);
        return it == live_.end() ? std::vector<Data*>() : std::vector<Data*>(it->second.begin(), it->second.end());
    }
    // The runtime ends: each object's data hears `f` and forgets it.
    void release(avm1::ScriptRuntime& rt, const std::function<void(Data&)>& f = nullptr) {
        auto it = live_.find(&rt);
        if (it == live_.end()) return;
        for (Data* d : it->second) {
            if (f) f(*d);
            d->rt = nullptr;
        }
        live_.erase(it);
    }

private:
    std::map<avm1::ScriptRuntime*, std::set<Data*>> live_;
};

} // namespace coreplayer
