#include "api/media/AppStoreNatives.h"

#include "api/display/ScriptText.h"
#include "api/media/AppKeychain.h"
#include "api/media/AppPlatformFile.h"
#include "player/PlayerAvmCore.h"
#include "player/movie/MovieHost.h"

#include "vm/MethodEnv.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/builtins/ByteArrayObject.h"

#include <memory>

using namespace skarvel;

namespace {

// Every item carries this label, as on the device.
const std::string kLabel("Vexli.APS", 9);

// The store of the running application: its folder under the data root
// ("<id>/ELS", made on first use), the item file in it.
coreplayer::KeychainFile* store() {
    static std::unique_ptr<coreplayer::KeychainFile> file;
    static std::string madeFor;
    const coreplayer::AppStorage& s = coreplayer::AppStorage::shared();
    if (s.dataRoot.empty()) return nullptr;
    std::string dir = s.dataRoot + "/" + s.applicationId + (s.publisherId.empty() ? "" : "." + s.publisherId) + "/ELS";
    if (!file || madeFor != dir) {
        coreplayer::PlatformFile files;
        if (!files.createDirectory(dir)) return nullptr;
        file = std::make_unique<coreplayer::KeychainFile>(dir + "/PrivateEncryptedLocalData", s.dataRoot + "/.keychain-key");
        madeFor = dir;
    }
    return file.get();
}

// The API version the start settled on (lowered from the descriptor's
// namespace and the root movie's version).
bool supported(MethodEnv* env) {
    coreplayer::MovieHost* host = static_cast<coreplayer::PlayerAvmCore*>(env->core())->settings().host;
    return (host ? host->apiVersion() : 24) > 14;
}

const uint32_t kNotSupported = 8;

} // namespace

bool els_isSupported(MethodEnv* env) { return supported(env); }

uint32_t els_setItem(MethodEnv* env, String* name, ScriptObject* data, bool) {
    if (!supported(env)) return kNotSupported;
    coreplayer::KeychainFile* s = store();
    if (!s) return 3;
    ByteArray& b = static_cast<ByteArrayObject*>(data)->getByteArray();
    std::vector<uint8_t> bytes(b.getArray(), b.getArray() + b.getLength());
    uint32_t r = uint32_t(s->set(kLabel, coreplayer::scriptText(name), bytes));
    std::fill(bytes.begin(), bytes.end(), 0);
    return r;
}

uint32_t els_getItem(MethodEnv* env, String* name, ScriptObject* out) {
    if (!supported(env)) return 0;
    coreplayer::KeychainFile* s = store();
    if (!s) return 3;
    std::vector<uint8_t> bytes;
    bool found = false;
    uint32_t r = uint32_t(s->get(kLabel, coreplayer::scriptText(name), bytes, found));
    if (r == 0 && found && out) {
        ByteArray& b = static_cast<ByteArrayObject*>(out)->getByteArray();
        b.clear();
        b.setPosition(0);
        if (!bytes.empty()) b.write(bytes.data(), uint32_t(bytes.size()));
        b.setPosition(0);
    }
    std::fill(bytes.begin(), bytes.end(), 0);
    return found || r != 0 ? r : 0;
}

uint32_t els_removeItem(MethodEnv* env, String* name) {
    if (!supported(env)) return 0;
    coreplayer::KeychainFile* s = store();
    return s ? uint32_t(s->remove(kLabel, coreplayer::scriptText(name))) : 3;
}

uint32_t els_reset(MethodEnv* env) {
    if (!supported(env)) return 0;
    coreplayer::KeychainFile* s = store();
    return s ? uint32_t(s->reset(kLabel)) : 3;
}
