/* plugins/video_output/libdirect3d11_plugin.dll of the stand-in libVLC runtime: a
 * placeholder in the place where a real runtime keeps its Direct3D 11 output, so the
 * runtime folder is laid out as a real one is, carrying the extension tokens. The
 * stand-in's libvlc.dll draws itself. */
#include <windows.h>

/* The feature tokens the player's runtime probes look for in the bytes of an extended
 * Direct3D 11 plug-in. */
__attribute__((used)) static const char kExtensionTokens[] =
    "Q9_TRUEHDR_PQ10_V1\n"
    "Q9_TRUEHDR_SAMPLE_PQ_V3\n"
    "Q9_TRUEHDR_COLORSPACE_V4\n"
    "Q9_TRUEHDR_CONTRACT_V5\n"
    "Q9_TRUEHDR_CONTRACT_V6_QUAD_COLOR\n"
    "Q9_TRUEHDR_CONTRACT_V7_VP_REBIND\n"
    "Q9_HDR_NATIVE_SETUP_V2\n"
    "Q9_NATIVE_HDR_LINEAR_V1\n"
    "Q9_RGB16_FLOAT\n"
    "Q9_VSR_WINDOW_LIVE_V1\n"
    "Q9_SW420_COMBINED_VP_V1: NV12 single VP ready\n";

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}
