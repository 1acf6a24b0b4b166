// Native class 2106: the legacy SharedObject. Local objects live in the
// same ".sol" store as the script-VM class's, under the same names, paths
// and rules (net/rtmp over api/media/SharedObjectNatives.h), with their data
// section in AMF0; the file is written when its image changed, at flush,
// close and clear, and when the player's legacy side goes. Remote objects
// (getRemote) are LegacyRemoteSharedObject's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace avm1 {
class ScriptObject;
class ScriptRuntime;
struct ScriptVariable;
}

namespace coreplayer {

constexpr int kLegacySharedObjectNatives = 2106;

namespace ObjectKindSharedObject {
constexpr uint8_t SharedObject = 19, Data = 20;
}

// Adds the class to every legacy runtime made from now on (the host calls
// it once, beside its other network services).
void installLegacySharedObjects();
// "SharedObject.Failed" to the "onStatus" of System (of the global object
// when System is not an object): an object could not be made.
void reportLegacySharedObjectFailure(avm1::ScriptRuntime& rt);
// Installs the class on one runtime (what the above adds).
void installLegacySharedObjectNatives(avm1::ScriptRuntime& rt);

// The store file of a legacy object (local, or remote and kept on the
// device), where an earlier version kept it ("" for none), the image last
// written or read, and whether the file is out of date whatever the image
// says.
struct LegacyStoredFile {
    std::string file, longPath, earlier, lastImage;
    bool changed = false;
};
// The bytes of the object's file, or, while it has none, of the earlier
// one (the object is then changed: its next flush writes its own file);
// false when there are none. What a killed flush left behind goes first.
bool loadLegacySharedObjectFile(LegacyStoredFile& stored, std::string& bytes);
// Writes `image` (no property, `any` false: deletes the file, unless a
// file of the earlier layout is there: then the empty image is written, so
// that cleared data does not come back from that one, which stays) unless
// it is the image last written and the object is unchanged; false when the
// write failed (the object stays changed).
bool storeLegacySharedObjectFile(LegacyStoredFile& stored, const std::string& image, bool any);

// The file image of a legacy object, local (".sol") or remote and kept on
// the device (".sor"): chunk 2 with "TCSO", format 4, the extra flag word,
// the name, the version word, then per member of `data` (in its order; no
// native functions) its name, AMF0 value and state byte, which `stateOf`
// gives (-1 leaves the member out); chunk 3 with `longPath` when it is not
// empty. `any`: a property was written. "" when it cannot be built.
std::string buildLegacySharedObjectImage(avm1::ScriptRuntime& rt, const std::u16string& name,
                                         avm1::ScriptObject* data, uint32_t version, uint32_t extra,
                                         const std::string& longPath,
                                         const std::function<int(avm1::ScriptVariable&)>& stateOf, bool& any);
// The properties of a file image of that layout (or of format 2 or 3, or
// with a reference table per property as earlier versions wrote) into
// `data`, each one's state byte into `states`, and its version and extra
// flag words; false, with `data` as it was, for a short, damaged or
// foreign image, or one stored for another name. For a local object
// (not `remote`) a version word above 2 marks a file of AMF3 values, which
// is not read either; a remote object's word is the server's version.
bool readLegacySharedObjectImage(avm1::ScriptRuntime& rt, const std::string& bytes, const std::u16string& name,
                                 avm1::ScriptObject* data, uint32_t& version, uint32_t& extra,
                                 std::vector<std::pair<std::u16string, int>>& states, bool remote = false);

} // namespace coreplayer
