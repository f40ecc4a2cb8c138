# The browser build (emcmake), included by CMakeLists.txt: the same app, platform and content
# code, with the browser's host (platform/web/) where the desktop has platform/desktop/, linked
# against the static wasm libraries in ROVNODUKH_WEB_LIBS (tools/web/libs.sh builds them). `make web` drives this and
# assembles build-web/site/.
set(ROVNODUKH_WEB_LIBS "" CACHE PATH "prefix of the static wasm SDL libraries")
if(NOT EXISTS "${ROVNODUKH_WEB_LIBS}/lib/libSDL2.a")
  message(FATAL_ERROR "ROVNODUKH_WEB_LIBS=${ROVNODUKH_WEB_LIBS} holds no libSDL2.a (run tools/web/libs.sh)")
endif()
set(L ${ROVNODUKH_WEB_LIBS}/lib)

# nlohmann-json is header-only: its Debian headers, without the rest of /usr/include.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/sysinc)
file(CREATE_LINK /usr/include/nlohmann ${CMAKE_BINARY_DIR}/sysinc/nlohmann SYMBOLIC)

add_library(webdeps INTERFACE)
target_include_directories(webdeps SYSTEM INTERFACE ${ROVNODUKH_WEB_LIBS}/include/SDL2
                           ${ROVNODUKH_WEB_LIBS}/include ${CMAKE_BINARY_DIR}/sysinc)
# By path: a -lSDL2_mixer would make emcc reach for its own download of the library.
target_link_libraries(webdeps INTERFACE ${L}/libSDL2_mixer.a ${L}/libSDL2_image.a ${L}/libSDL2_ttf.a
                      ${L}/libfreetype.a ${L}/libSDL2.a)
# The app reports bad values by exceptions (option parsing, device names). Optimised for size:
# every byte of the code is fetched before the first frame.
add_compile_options(-fexceptions -Os)

set(PLATFORM_DEPS webdeps)
set(APP_ASSETS /assets)

set(WEB_LINK
    -fexceptions
    -Os
    -sENVIRONMENT=web
    -sALLOW_MEMORY_GROWTH=1
    -sINITIAL_MEMORY=33554432
    -sFORCE_FILESYSTEM=1
    -sMAX_WEBGL_VERSION=1
    -sEXIT_RUNTIME=0
    -lidbfs.js
    "-sEXPORTED_RUNTIME_METHODS=[FS,IDBFS,ccall,UTF8ToString,addRunDependency,removeRunDependency]"
    # SDL built outside emcc's own copy needs these runtime helpers; CMake would mangle a `$`.
    "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/web/js_lib_funcs.txt")

function(web_executables)
# The browser host: the loop on the page's frames, its services and the page's seam.
file(GLOB WEB_SRC CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/web/*.cpp)
# What only the page calls is linked into the program itself: from the library, nothing would
# pull it in.
list(FILTER WEB_SRC EXCLUDE REGEX ".*/platform/web/web_access\\.cpp$")
add_library(plat_web STATIC ${WEB_SRC})
target_link_libraries(plat_web PUBLIC plat_sdl platform)

# Its own entry point: the desktop's modes (scripts, the tour, the monkey) are not in this build.
add_executable(rovnodukh app/web_main.cpp ${CMAKE_SOURCE_DIR}/platform/web/web_access.cpp)
target_link_libraries(rovnodukh PRIVATE appcore plat_web content)
target_link_options(rovnodukh PRIVATE ${WEB_LINK})
set_target_properties(rovnodukh PROPERTIES SUFFIX ".js")

# The floor of the first-frame figure: a bare SDL program that clears its canvas once.
add_executable(bare web/bare.cpp)
target_link_libraries(bare PRIVATE webdeps)
target_link_options(bare PRIVATE -sENVIRONMENT=web -sMAX_WEBGL_VERSION=1
                    "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/web/js_lib_funcs.txt")
set_target_properties(bare PROPERTIES SUFFIX ".js")
endfunction()
