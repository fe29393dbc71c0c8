# Writes the marker and binding files of a runtime with every extension of the player's
# own libVLC build, for the stand-in runtime in RUNTIME (libvlc.dll, libvlccore.dll,
# plugins/video_output/libdirect3d11_plugin.dll), into OUT. REVISION is the build's
# Z9_PINNED_LIBVLC_REVISION, so the markers and the program always agree.
#   cmake -DRUNTIME=<folder> -DOUT=<folder> -DREVISION=<40 hex digits> -P WriteRuntimeMarkers.cmake
string(LENGTH "${REVISION}" revision_length)
if(NOT revision_length EQUAL 40)
  message(FATAL_ERROR "No pinned revision given (REVISION=${REVISION})")
endif()

file(SHA256 ${RUNTIME}/libvlc.dll libvlc)
file(SHA256 ${RUNTIME}/libvlccore.dll libvlccore)
file(SHA256 ${RUNTIME}/plugins/video_output/libdirect3d11_plugin.dll plugin)
set(body "commit=${REVISION}\nplugin=plugins/video_output/libdirect3d11_plugin.dll\nlibvlc=${libvlc}\nlibvlccore=${libvlccore}\nplugin_sha256=${plugin}\n")

file(MAKE_DIRECTORY ${OUT})
foreach(feature
    "TRUEHDR_PQ10_MARKER;TRUEHDR_PQ10_V1;TRUEHDR_PQ10_BINDING;TRUEHDR_PQ10_BINDING_V1"
    "VSR_WINDOW_LIVE_MARKER;VSR_WINDOW_LIVE_V1;VSR_WINDOW_LIVE_RUNTIME_BINDING;VSR_WINDOW_LIVE_RUNTIME_BINDING_V1"
    "COMBINED_VP_MARKER;COMBINED_NVIDIA_VP_V1;COMBINED_VP_RUNTIME_BINDING;COMBINED_VP_RUNTIME_BINDING_V1"
    "FP16_FORMAT_MARKER;FP16_RENDER_FORMAT_V1;FP16_RUNTIME_BINDING;FP16_RUNTIME_BINDING_V1"
    "SW420_RUNTIME_MARKER;SW420_NV12_D3D11_V1;SW420_RUNTIME_BINDING;SW420_RUNTIME_BINDING_V1")
  list(GET feature 0 marker_file)
  list(GET feature 1 token)
  list(GET feature 2 binding_file)
  list(GET feature 3 header)
  file(WRITE ${OUT}/Q9_VLC_${marker_file}.txt "Q9_${token}\n")
  file(WRITE ${OUT}/Q9_VLC_${binding_file}.txt "Q9_${header}\n${body}")
endforeach()
