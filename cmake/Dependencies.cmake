# Third-party libraries, found once and exposed as dep::<name> targets.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Boost 1.74 REQUIRED)
add_library(dep::boost INTERFACE IMPORTED)
target_link_libraries(dep::boost INTERFACE Boost::boost)
# Boost.Geometry of Boost 1.74 includes a header that Boost itself has since deprecated; the notice
# is for Boost's maintainers and would otherwise greet every build of ours.
target_compile_definitions(dep::boost INTERFACE BOOST_ALLOW_DEPRECATED_HEADERS)

macro(vordane_pkg name)
  pkg_check_modules(PC_${name} REQUIRED IMPORTED_TARGET ${ARGN})
  add_library(dep::${name} INTERFACE IMPORTED)
  target_link_libraries(dep::${name} INTERFACE PkgConfig::PC_${name})
endmacro()

vordane_pkg(sdl2 sdl2)
vordane_pkg(freetype freetype2)
vordane_pkg(fontconfig fontconfig)
vordane_pkg(png libpng)
vordane_pkg(zlib zlib)
vordane_pkg(jpeg libjpeg)
vordane_pkg(vorbis vorbisfile vorbis ogg)
# The encoder makes Ogg Vorbis files for tests, benchmarks and the sample game; the engine only decodes.
vordane_pkg(vorbisenc vorbisenc vorbis ogg)
vordane_pkg(lua lua5.1)
vordane_pkg(ffmpeg libavformat libavcodec libswscale libswresample libavutil)
# FFmpeg's headers alone: the media layer opens the libraries at run time (platform/media/MediaLibrary.h),
# so the program never links them. dep::ffmpeg itself is for the tools that write test videos.
add_library(dep::ffmpeg_headers INTERFACE IMPORTED)
set_target_properties(dep::ffmpeg_headers PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${PC_ffmpeg_INCLUDE_DIRS}"
                      INTERFACE_COMPILE_OPTIONS "${PC_ffmpeg_CFLAGS_OTHER}")
vordane_pkg(gl gl egl)
# Keyed codes (HMAC) and random keys of the slots the engine writes (platform/crypto).
vordane_pkg(crypto libcrypto)

# luabind 0.9.1 is built by scripts/setup into .cache/luabind (Debian's package targets Lua 5.2).
set(VORDANE_LUABIND_DIR ${CMAKE_SOURCE_DIR}/.cache/luabind CACHE PATH "luabind built for Lua 5.1")
if(EXISTS ${VORDANE_LUABIND_DIR}/lib/libluabind.a)
  add_library(dep::luabind STATIC IMPORTED)
  set_target_properties(dep::luabind PROPERTIES
    IMPORTED_LOCATION ${VORDANE_LUABIND_DIR}/lib/libluabind.a
    INTERFACE_INCLUDE_DIRECTORIES ${VORDANE_LUABIND_DIR}/include)
  target_link_libraries(dep::luabind INTERFACE dep::lua dep::boost)
endif()

if(VORDANE_TESTS)
  find_package(GTest REQUIRED)
endif()
if(VORDANE_BENCH)
  find_package(benchmark QUIET)
endif()
