# Settings shared by every target of both architectures.

set(REPO_ROOT ${CMAKE_SOURCE_DIR})

add_compile_definitions(UNICODE _UNICODE NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
add_compile_options(-Wall -Wextra -Wno-unused-parameter)

# Both builds must compute the same results: keep x87 out of the 32-bit build.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
  add_compile_options(-msse2 -mfpmath=sse)
endif()

# A DLL that Explorer loads may import only system DLLs: no libstdc++,
# libgcc or winpthread DLLs beside it.
add_link_options(-static -static-libgcc -static-libstdc++)

# Wine runs the cross-built tests; the wrapper pins their private prefix.
set(WINE_PREFIX_DIR ${CMAKE_BINARY_DIR}/wineprefix)
configure_file(${REPO_ROOT}/cmake/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)

# The runtime's one-time initialisation, thread-local variables and static
# mutexes in place of the C++ runtime's own (shellext/common/OneTimeInit.h,
# EmulatedTls.h, StaticMutexes.h): a module that a host loads and frees
# again and again must give back every TLS index, handle and byte at each
# unload.
function(use_unloadable_runtime target)
  target_sources(${target} PRIVATE ${REPO_ROOT}/shellext/common/OneTimeInit.cpp
    ${REPO_ROOT}/shellext/common/EmulatedTls.cpp ${REPO_ROOT}/shellext/common/StaticMutexes.cpp)
  target_link_options(${target} PRIVATE -Wl,--wrap=pthread_once -Wl,--wrap=__emutls_get_address
    -Wl,--wrap=pthread_mutex_lock -Wl,--wrap=pthread_mutex_trylock
    -Wl,--wrap=pthread_mutex_timedlock)
  # Only x86's unwinder registers the module's frames.
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
    target_link_options(${target} PRIVATE -Wl,--wrap=__deregister_frame_info)
  endif()
endfunction()

# An in-process COM server. Its exports come from a .def file, so that the
# 32-bit build exports the same undecorated names as the 64-bit one
# (DllGetClassObject, not DllGetClassObject@12).
function(add_com_server name)
  cmake_parse_arguments(ARG "" "DEF" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES} ${ARG_DEF})
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -Wl,--enable-stdcall-fixup -Wl,--kill-at)
  use_unloadable_runtime(${name})
endfunction()
