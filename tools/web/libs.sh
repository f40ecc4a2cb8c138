#!/usr/bin/env bash
# Builds SDL2, FreeType, SDL2_ttf, SDL2_image and SDL2_mixer as static WebAssembly libraries from
# Debian's own source packages, once, into a cache folder outside the build tree. The folder's
# name is a key of everything that changes the result (emcc, this script, the source versions),
# so a later build or CI run on the same machine reuses it and a version change builds afresh.
# Prints the prefix on the last line of stdout.
#   tools/web/libs.sh            build if missing, print the prefix
#   tools/web/libs.sh --key      print the key only
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export NODE_PATH=/usr/share/nodejs   # node 20 from outside Debian does not look there (acorn, ...)
CACHE=${ROVNODUKH_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/rovnodukh-web}
JOBS=${JOBS:-6}

# Source package = binary package installed from the same archive; its version is the one to fetch.
SRC_OF=(libsdl2:libsdl2-2.0-0 libsdl2-ttf:libsdl2-ttf-2.0-0 libsdl2-image:libsdl2-image-2.0-0
        libsdl2-mixer:libsdl2-mixer-2.0-0 freetype:libfreetype6)
versions=()
for pair in "${SRC_OF[@]}"; do
  src=${pair%%:*} bin=${pair#*:}
  v=$(dpkg-query -W -f='${source:Version}' "$bin" 2>/dev/null || true)
  [ -n "$v" ] || { echo "libs.sh: $bin is not installed (make deps installs it)" >&2; exit 1; }
  versions+=("$src=$v")
done
emv=$(emcc --version 2>/dev/null | head -1)
key=$( { printf '%s\n' "${versions[@]}" "$emv"; cat "$0"; } | sha256sum | cut -c1-16)
[ "${1:-}" = --key ] && { echo "$key"; exit 0; }

PREFIX=$CACHE/libs-$key
if [ -f "$PREFIX/.done" ]; then echo "$PREFIX"; exit 0; fi

W=$CACHE/work-$key
rm -rf "$W" "$PREFIX"
mkdir -p "$W/apt/lists/partial" "$W/src" "$W/b" "$PREFIX"
step() { echo "=== $1 $(date +%T)" >&2; }

# A private source list: deb-src twins of the machine's own Debian entries. Nothing in /etc/apt
# changes; the lists live in the work folder.
{
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'BEGIN{RS=""; FS="\n"}
      { uris=""; suites=""; comps=""; key="";
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^URIs:/) { uris = substr($i, 6) }
          else if ($i ~ /^Suites:/) { suites = substr($i, 8) }
          else if ($i ~ /^Components:/) { comps = substr($i, 12) }
          else if ($i ~ /^Signed-By:/) { key = substr($i, 11) } }
        gsub(/^ +| +$/, "", uris); gsub(/^ +| +$/, "", key)
        if (uris !~ /debian/ || uris ~ /nodesource|google/) next
        n = split(suites, s, " ")
        for (j = 1; j <= n; j++) printf "deb-src [signed-by=%s] %s %s %s\n", key, uris, s[j], comps }' "$f"
  done
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(\[[^]]*\] \)\?\(http[^ ]*debian[^ ]*\) /deb-src \1\2 /p' /etc/apt/sources.list
  fi
} | sort -u > "$W/apt/src.list"
[ -s "$W/apt/src.list" ] || { echo "libs.sh: no Debian entry in /etc/apt to mirror" >&2; exit 1; }
APT=(-o Dir::Etc::SourceList="$W/apt/src.list" -o Dir::Etc::SourceParts=/dev/null
     -o Dir::State::Lists="$W/apt/lists" -o Dir::Cache="$W/apt/cache" -o APT::Sandbox::User=root)
step "sources: ${versions[*]}"
apt-get "${APT[@]}" update -qq >&2
(cd "$W/src" && for v in "${versions[@]}"; do apt-get "${APT[@]}" source -qq "$v" >&2; done)
srcdir() { find "$W/src" -maxdepth 1 -mindepth 1 -type d -name "$1-[0-9]*" | head -1; }

OPT=-O2
CM=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX"
    -DCMAKE_FIND_ROOT_PATH="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX"
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_C_FLAGS_RELEASE="$OPT -DNDEBUG"
    # emcmake's own emulator passes a thread flag node 20 rejects (every try_run then reads 9), and
    # node's global fetch makes the 3.1.6 runtime fail to load the .wasm: use plain node.
    "-DCMAKE_CROSSCOMPILING_EMULATOR=/usr/bin/node;--no-experimental-fetch")
export PKG_CONFIG_LIBDIR=$PREFIX/lib/pkgconfig:$PREFIX/share/pkgconfig PKG_CONFIG_PATH=
build() { cmake --build "$1" -j "$JOBS" >&2 && cmake --install "$1" >&2; }

step freetype   # TrueType only: the app ships .ttf fonts; the other drivers are not registered
ft=$(srcdir freetype)
printf '%s\n' 'FT_USE_MODULE( FT_Module_Class, autofit_module_class )' \
  'FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )' \
  'FT_USE_MODULE( FT_Module_Class, psnames_module_class )' \
  'FT_USE_MODULE( FT_Module_Class, sfnt_module_class )' \
  'FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )' \
  'FT_USE_MODULE( FT_Renderer_Class, ft_raster1_renderer_class )' > "$ft/include/freetype/config/ftmodule.h"
emcmake cmake -S "$ft" -B "$W/b/freetype" "${CM[@]}" -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BZIP2=ON \
  -DFT_DISABLE_BROTLI=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_ZLIB=ON >&2
build "$W/b/freetype"

step SDL2   # no threads, no joystick/haptic/sensor: a touch app in one browser thread
emcmake cmake -S "$(srcdir libsdl2)" -B "$W/b/sdl2" "${CM[@]}" -DSDL_SHARED=OFF -DSDL_STATIC=ON \
  -DSDL_TEST=OFF -DSDL_PTHREADS=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_SENSOR=OFF \
  -DSDL_SYSTEM_ICONV=OFF >&2
build "$W/b/sdl2"

step SDL2_ttf
emcmake cmake -S "$(srcdir libsdl2-ttf)" -B "$W/b/ttf" "${CM[@]}" -DSDL2TTF_VENDORED=OFF \
  -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF >&2
build "$W/b/ttf"

step SDL2_image   # PNG and JPEG through the bundled decoder; no other format is used
emcmake cmake -S "$(srcdir libsdl2-image)" -B "$W/b/image" "${CM[@]}" -DSDL2IMAGE_VENDORED=OFF \
  -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF -DSDL2IMAGE_BACKEND_STB=ON \
  -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_JPG=ON -DSDL2IMAGE_PNG_SAVE=OFF -DSDL2IMAGE_JPG_SAVE=OFF \
  -DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF \
  -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF \
  -DSDL2IMAGE_XV=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF >&2
build "$W/b/image"

step SDL2_mixer   # MP3 through the bundled decoder that honours the encoder delay and padding
emcmake cmake -S "$(srcdir libsdl2-mixer)" -B "$W/b/mixer" "${CM[@]}" -DSDL2MIXER_VENDORED=OFF \
  -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_CMD=OFF \
  -DSDL2MIXER_MP3=ON -DSDL2MIXER_MP3_DRMP3=ON -DSDL2MIXER_MP3_MPG123=OFF -DSDL2MIXER_FLAC=OFF \
  -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=OFF \
  -DSDL2MIXER_WAVE=ON >&2
build "$W/b/mixer"

printf '%s\n' "${versions[@]}" "$emv" > "$PREFIX/VERSIONS"
touch "$PREFIX/.done"
rm -rf "$W"
step done
echo "$PREFIX"
