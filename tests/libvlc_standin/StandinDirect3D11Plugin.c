/* plugins/video_output/libdirect3d11_plugin.dll of the stand-in libVLC runtime: a
 * placeholder in the place where a real runtime keeps its Direct3D 11 output, so the
 * runtime folder is laid out as a real one is. The stand-in's libvlc.dll draws itself. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}
