// The script filter classes and the native filters: a display object's
// `filters` array becomes a FilterList the renderer applies, and a list
// becomes new script filters when it is read back. The script classes keep
// their parameters in the native form, in slots the glue reads and writes
// directly.
#pragma once

#include <memory>

#include "render/bitmap/BitmapFilter.h"
#include "render/bitmap/PixelFilters.h"
#include "vm/Atom.h"

namespace skarvel {
class ScriptObject;
}

namespace coreplayer {

class PlayerAvmCore;
class SObject;

enum class FilterListStatus {
    kOk,
    kNotAFilter,   // an element is not a BitmapFilter (ArgumentError 2005 "Filter")
    kShaderFilter, // shader programs cannot run as filters here (ArgumentError 2004)
};

// The native filter a script filter stands for; null when the object is not
// a BitmapFilter. A ShaderFilter gives null with status kShaderFilter.
std::unique_ptr<BitmapFilter> scriptFilterToNative(PlayerAvmCore& core, skarvel::ScriptObject* filter,
                                                   FilterListStatus* status = nullptr);

// Reads an Array of script filters (null or undefined: an empty list) into
// out, replacing it. On failure out is left unchanged and badIndex (when
// given) names the element.
FilterListStatus scriptFiltersToList(PlayerAvmCore& core, skarvel::Atom filters, FilterList& out,
                                     int32_t* badIndex = nullptr);

// A new script filter of the native filter's class holding its parameters.
skarvel::ScriptObject* nativeFilterToScript(PlayerAvmCore& core, const BitmapFilter& filter);
// A new Array with a new script filter for each filter of the list.
skarvel::Atom filterListToScript(PlayerAvmCore& core, const FilterList& list);

// A display object's `filters` property. The setter reads the array and
// hands the list to the render pass (an empty list draws unfiltered); on
// failure nothing changes and the caller throws the status's error. The
// getter answers new script filters, an empty Array when there are none.
FilterListStatus setDisplayObjectFilters(PlayerAvmCore& core, SObject& object, skarvel::Atom filters,
                                         int32_t* badIndex = nullptr);
skarvel::Atom displayObjectFilters(PlayerAvmCore& core, const SObject& object);

// How the glue reaches the pixels of a displacement filter's map bitmap:
// the bitmap glue installs a reader. Without one, or when it answers null,
// the filter has no map and copies its source.
using FilterMapReader = std::shared_ptr<const DisplacementMapPixels> (*)(PlayerAvmCore& core,
                                                                        skarvel::ScriptObject* bitmapData);
void setFilterMapReader(FilterMapReader reader);

} // namespace coreplayer
