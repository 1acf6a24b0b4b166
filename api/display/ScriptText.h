// Script strings and UTF-8 text, both ways, for the natives of the player
// block.
#pragma once

#include "vm/AvmCore.h"
#include "vm/MethodEnv.h"
#include "vm/String.h"
#include "vm/Utf8String.h"

#include <string>

namespace coreplayer {

// The UTF-8 form of a script string; `ifNull` for null.
inline std::string scriptText(skarvel::String* s, const char* ifNull = "")
{
    if (!s)
        return ifNull;
    skarvel::Utf8String u(s);
    return std::string(u.c_str(), size_t(u.length()));
}

inline skarvel::Atom scriptString(skarvel::MethodEnv* env, const std::string& s)
{
    return env->core()->newStringUTF8(s.c_str(), int32_t(s.size()))->toAtom();
}

} // namespace coreplayer
