// Native classes 700 (Color), 800 (Key) and 5 (Mouse) over the player's
// clips, key state and cursor.

#include "avm1/ClipNatives.h"

#include <cmath>

#include "avm1/PlayerHost.h"

namespace avm1 {

namespace {

enum { SetRGB = 0, SetTransform = 1, GetRGB = 2, GetTransform = 3, ColorCtor = 100 };

// Ties a script member name to its field in the colour record, so setTransform and getTransform
// walk one table and cannot disagree on names. mul holds a percentage on the script side, add a
// plain offset.
struct Channel {
    const char *mul, *add;
    int16_t ColorTransformRecord::*m;
    int16_t ColorTransformRecord::*a;
};
const Channel kChannels[] = {
    {"ra", "rb", &ColorTransformRecord::redMul, &ColorTransformRecord::redAdd},
    {"ga", "gb", &ColorTransformRecord::greenMul, &ColorTransformRecord::greenAdd},
    {"ba", "bb", &ColorTransformRecord::blueMul, &ColorTransformRecord::blueAdd},
    {"aa", "ab", &ColorTransformRecord::alphaMul, &ColorTransformRecord::alphaAdd},
};

// Drops the fraction toward zero. NaN and infinities give 0 and out-of-range values clamp, because
// casting such a double directly is undefined behaviour.
int32_t truncatedInt(double d) {
    if (!std::isfinite(d)) return 0;
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(d);
}

// Each method resolves the target afresh from its path, and the setters read the whole record,
// change part of it and write it back, so channels they don't touch survive. A missing target or
// unreadable clip leaves the result unset.
void dispatchColor(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    ScriptObject* self = c.thisValue.object();
    if (!self) return;
    if (c.selector == ColorCtor) {
        // Stored as an ordinary member, so script can reassign it later and the next call follows
        // the new value.
        if (c.constructing && c.argc()) rt.setMember(self, "target", c.arg(0));
        return;
    }
    ScriptAtom target = rt.getMember(self, "target");
    if (target.isUndefined() || !rt.player) return;
    const std::u16string path = rt.toString16(target);
    ColorTransformRecord ct;
    if (!rt.player->readClipColor(path, ct)) return;
    switch (c.selector) {
    case SetRGB: {
        if (!c.argc()) return;
        const int32_t rgb = rt.toInt32(c.arg(0));
        // With the multipliers at zero the clip's own colours vanish and the offsets alone show:
        // 0xFF8000 gives 255, 128 and 0. Alpha is left as it was read.
        ct.redMul = ct.greenMul = ct.blueMul = 0;
        ct.redAdd = static_cast<int16_t>((rgb >> 16) & 255);
        ct.greenAdd = static_cast<int16_t>((rgb >> 8) & 255);
        ct.blueAdd = static_cast<int16_t>(rgb & 255);
        rt.player->writeClipColor(path, ct);
        break;
    }
    case SetTransform: {
        ScriptObject* t = c.arg(0).object();
        if (!t) return;
        for (const Channel& ch : kChannels) {
            ScriptAtom m = rt.getMember(t, ch.mul), a = rt.getMember(t, ch.add);
            // Script percentages become 256ths: 100 is stored as 256, 50 as 128. An undefined
            // member keeps the channel's current value.
            if (!m.isUndefined()) ct.*ch.m = static_cast<int16_t>(truncatedInt(rt.toNumber(m) * 256 / 100));
            if (!a.isUndefined()) ct.*ch.a = static_cast<int16_t>(rt.toInt32(a));
        }
        rt.player->writeClipColor(path, ct);
        break;
    }
    case GetRGB:
        // Only the offsets count here, not the multipliers. They are signed, hence multiplication
        // rather than a left shift.
        c.result = rt.integer((int32_t(ct.redAdd) * 65536) | (int32_t(ct.greenAdd) * 256) | int32_t(ct.blueAdd));
        break;
    case GetTransform: {
        ScriptObject* o = rt.newObject();
        for (const Channel& ch : kChannels) {
            // The inverse of setTransform's scaling, less the fraction dropped there: 33 is stored
            // as 84 and reads back as 32.8125.
            rt.setMember(o, ch.mul, rt.number(ct.*ch.m * 100.0 / 256));
            rt.setMember(o, ch.add, rt.integer(ct.*ch.a));
        }
        c.result = rt.objectValue(o);
        break;
    }
    default: break;
    }
}

void dispatchKey(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    // True only with a player present, so the cases below may use rt.player once they have tested
    // it.
    const bool visible = rt.player && rt.player->lastKeyVisible();
    switch (c.selector) {
    case 0: {
        int code = 0;
        if (visible) {
            bool identifier = false;
            code = rt.player->lastKeyStored(identifier);
            // Flagged values go through this fixed mapping, and those not listed give 0; unflagged
            // ones are returned unchanged.
            if (identifier) {
                switch (code) {
                case 8: case 13: case 32: break;
                case 6: code = 127; break;
                case 18: code = 9; break;
                case 19: code = 27; break;
                default: code = 0;
                }
            }
        }
        c.result = rt.integer(code);
        break;
    }
    case 1: c.result = rt.integer(visible ? rt.player->lastKeyCode() : 0); break;
    case 2:
    case 3:
        // The number goes unused, but converting an object can run its script valueOf.
        if (c.argc()) rt.toInt32(c.arg(0));
        // The key and toggle states are not kept on this platform.
        c.result = ScriptAtom::boolean(false);
        break;
    case 4: c.result = ScriptAtom::boolean(visible); break;
    default: break;
    }
}

void dispatchMouse(NativeCall& c) {
    if (c.selector != 0 && c.selector != 1) return;
    // The result is the state before the call, 1 for visible; without a player it is 1.
    const bool was = c.rt.player ? c.rt.player->setCursorVisible(c.selector == 0) : true;
    c.result = c.rt.integer(was ? 1 : 0);
}

// Publishes a single ready-made global object, not a constructor; DontEnum hides it and its
// methods from for..in.
void installObject(ScriptRuntime& rt, int nativeClass, NativeDispatch d, const char* name,
                            std::span<const NativeMethod> methods) {
    rt.registerNativeClass(nativeClass, d);
    ScriptObject* o = rt.newObject();
    for (const NativeMethod& m : methods)
        rt.setMember(o, m.name, rt.objectValue(rt.newNativeFunction(nativeClass, m.selector)), VarFlags::DontEnum);
    rt.setMember(rt.global, name, rt.objectValue(o), VarFlags::DontEnum);
}

} // namespace

void installClipNatives(ScriptRuntime& rt) {
    const NativeMethod color[] = {{"setRGB", SetRGB}, {"setTransform", SetTransform}, {"getRGB", GetRGB},
                                  {"getTransform", GetTransform}};
    installNativeClass(rt, kColorNatives, dispatchColor, ColorCtor, "Color", color);
    // These selectors must match the case numbers in dispatchKey.
    const NativeMethod key[] = {{"getAscii", 0}, {"getCode", 1}, {"isDown", 2}, {"isToggled", 3}, {"isAccessible", 4}};
    installObject(rt, kKeyNatives, dispatchKey, "Key", key);
    const NativeMethod mouse[] = {{"show", 0}, {"hide", 1}};
    installObject(rt, kMouseNatives, dispatchMouse, "Mouse", mouse);
}

} // namespace avm1
