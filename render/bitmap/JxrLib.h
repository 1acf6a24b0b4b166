// jxrlib, opened at the first JPEG XR image read or written: linking it made
// the dynamic loader map and relocate its two libraries at every start of
// qel. Include after <JXRGlue.h>.
#pragma once

namespace coreplayer {

struct JxrLib {
    decltype(&::PKImageDecode_Create_WMP) decodeCreate = nullptr;
    decltype(&::PKImageDecode_Release) decodeRelease = nullptr;
    decltype(&::PKImageEncode_Create_WMP) encodeCreate = nullptr;
    decltype(&::PixelFormatLookup) pixelFormatLookup = nullptr;
    decltype(&::CreateWS_Memory) createMemoryStream = nullptr;
    decltype(&::CloseWS_Memory) closeMemoryStream = nullptr;
    const PKPixelFormatGUID* format24bppBGR = nullptr;
    const PKPixelFormatGUID* format32bppBGRA = nullptr;
};

// The library's entries, or null when it cannot be opened or lacks one of
// them (said once on standard error).
const JxrLib* jxrLib();

} // namespace coreplayer
