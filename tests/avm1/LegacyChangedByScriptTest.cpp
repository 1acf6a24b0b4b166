// The mark a display object gets when script of SWF 9 content and later
// changes its surface properties (filters, cacheAsBitmap) on clips, buttons
// and fields: the timeline no longer changes such an object. Older content
// leaves the mark alone. A blend mode marks objects of SWF 9 movies.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "LegacyClipsFixture.h"
#include "player/movie/SObject.h"

using namespace avm1;
using coreplayer::SObject;

namespace {

class LegacyChangedByScript : public avm1test::LegacyClipsFixture {
protected:
    int movieVersion() const override { return 9; }
};

} // namespace

TEST_F(LegacyChangedByScript, SurfacePropertiesMarkTheObjectFromSwf9) {
    const struct {
        const char* target;
        const char* property;
        std::function<ScriptAtom()> value;
        bool changes; // the value differs from what the object has
    } cases[] = {
        {"a", "cacheAsBitmap", [&] { return ScriptAtom::boolean(true); }, true},
        {"a", "cacheAsBitmap", [&] { return ScriptAtom::boolean(false); }, false},
        {"a", "filters", [&] { return rt().objectValue(rt().newArray()); }, true},
        {"btn", "cacheAsBitmap", [&] { return ScriptAtom::boolean(true); }, true},
        {"btn", "filters", [&] { return rt().objectValue(rt().newArray()); }, true},
        {"t", "filters", [&] { return rt().objectValue(rt().newArray()); }, true},
    };
    for (int version : {8, 9}) {
        rt().setVersions(version, version);
        for (const auto& k : cases) {
            SObject* n = node(k.target);
            ASSERT_NE(n, nullptr) << k.target;
            n->flags &= ~SObject::kScriptTransformed;
            // Back to the plain state first, then the case's value.
            rt().setMember(path(k.target).object(), "cacheAsBitmap", ScriptAtom::boolean(false));
            n->flags &= ~SObject::kScriptTransformed;
            rt().setMember(path(k.target).object(), k.property, k.value());
            EXPECT_EQ(n->has(SObject::kScriptTransformed), version >= 9 && k.changes)
                << k.target << "." << k.property << " in SWF " << version;
        }
    }
}

TEST_F(LegacyChangedByScript, BlendModesMarkObjectsOfSwf9Movies) {
    for (const char* target : {"a", "btn"}) {
        SObject* n = node(target);
        n->flags &= ~SObject::kScriptTransformed;
        rt().setMember(path(target).object(), "blendMode", str("nosuchmode"));
        EXPECT_FALSE(n->has(SObject::kScriptTransformed)) << target;
        rt().setMember(path(target).object(), "blendMode", str("multiply"));
        EXPECT_TRUE(n->has(SObject::kScriptTransformed)) << target;
        EXPECT_EQ(text(get(path(target), "blendMode")), "multiply");
    }
}
