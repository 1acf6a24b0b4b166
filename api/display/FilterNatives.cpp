#include "api/display/FilterNatives.h"

#include <cfloat>
#include <cmath>
#include <limits>

double filters_toFloat(skarvel::MethodEnv*, double value)
{
    // Beyond the float range the stored value is the infinity of its sign.
    if (std::isfinite(value) && std::fabs(value) > FLT_MAX)
        return value > 0 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    return static_cast<double>(static_cast<float>(value));
}
