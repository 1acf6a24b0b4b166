#include <JXRGlue.h>

#include "render/bitmap/JxrLib.h"

#include <dlfcn.h>

#include <cstdio>
#include <type_traits>

namespace coreplayer {

const JxrLib* jxrLib() {
    static const JxrLib* lib = []() -> const JxrLib* {
        // The glue library brings the codec library it is linked with; a
        // lookup through its handle finds the codec's entries too.
        void* so = dlopen("libjxrglue.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!so) {
            std::fprintf(stderr, "qel: cannot open libjxrglue.so.0 (%s): JPEG XR images do not decode\n", dlerror());
            return nullptr;
        }
        static JxrLib l;
        bool all = true;
        auto bind = [&](auto& entry, const char* name) {
            entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(dlsym(so, name));
            all = all && entry;
        };
        bind(l.decodeCreate, "PKImageDecode_Create_WMP");
        bind(l.decodeRelease, "PKImageDecode_Release");
        bind(l.encodeCreate, "PKImageEncode_Create_WMP");
        bind(l.pixelFormatLookup, "PixelFormatLookup");
        bind(l.createMemoryStream, "CreateWS_Memory");
        bind(l.closeMemoryStream, "CloseWS_Memory");
        bind(l.format24bppBGR, "GUID_PKPixelFormat24bppBGR");
        bind(l.format32bppBGRA, "GUID_PKPixelFormat32bppBGRA");
        if (!all) {
            std::fprintf(stderr, "qel: libjxrglue.so.0 lacks an entry this program needs: JPEG XR images do not decode\n");
            return nullptr;
        }
        return &l;
    }();
    return lib;
}

} // namespace coreplayer
