#include <JXRGlue.h>

#include "render/bitmap/JxrLib.h"

#include "player/kit/LibraryBinder.h"

namespace coreplayer {

const JxrLib* jxrLib() {
    static const JxrLib* lib = []() -> const JxrLib* {
        static JxrLib l;
        // The glue library brings the codec library it is linked with; a
        // lookup through its handle finds the codec's entries too.
        LibraryBinder so("libjxrglue.so.0", "JPEG XR images do not decode");
        so.bind(l.decodeCreate, "PKImageDecode_Create_WMP");
        so.bind(l.decodeRelease, "PKImageDecode_Release");
        so.bind(l.encodeCreate, "PKImageEncode_Create_WMP");
        so.bind(l.pixelFormatLookup, "PixelFormatLookup");
        so.bind(l.createMemoryStream, "CreateWS_Memory");
        so.bind(l.closeMemoryStream, "CloseWS_Memory");
        so.bind(l.format24bppBGR, "GUID_PKPixelFormat24bppBGR");
        so.bind(l.format32bppBGRA, "GUID_PKPixelFormat32bppBGRA");
        return so.ready() ? &l : nullptr;
    }();
    return lib;
}

} // namespace coreplayer
