#!/usr/bin/env bash
# Checks the app as a user's machine sees it once installed, with the checkout out of reach:
#   check_install.sh --prefix BUILD SRC   `cmake --install BUILD` into a scratch prefix (CTest)
#   check_install.sh --deb FILE.deb SRC   `dpkg -i` into this machine, lintian, a real window
#                                         under Xvfb, then `dpkg -P` again (needs root)
# Exit 0 when every check passes, 77 when the machine cannot hide the checkout (prefix mode).
set -euo pipefail

mode=${1:?mode}
what=$(realpath "${2:?build dir or package}")
src=$(realpath "${3:?checkout}")
id=$(sed -n 's/^#define ROVNODUKH_APP_ID "\(.*\)"$/\1/p' "$src/platform/identity.h")
version=$(sed -n 's/^#define ROVNODUKH_VERSION "\(.*\)"$/\1/p' "$src/platform/identity.h")
[ -n "$id" ] && [ -n "$version" ] || { echo "no app id or version in platform/identity.h" >&2; exit 1; }

tmp=$(mktemp -d /tmp/rovnodukh-install-XXXXXX)
installed_pkg=0
moved=""
cleanup() {
  if [ -n "$moved" ] && [ -e "$moved" ] && [ ! -e "$src" ]; then mv "$moved" "$src"; fi
  if [ "$installed_pkg" = 1 ]; then dpkg -P "$id" >/dev/null 2>&1 || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
ok() { echo "ok: $*"; }

# ---- lay the app out ------------------------------------------------------------------------
case "$mode" in
  --prefix)
    root="$tmp/prefix"
    cmake --install "$what" --prefix "$root" >/dev/null
    ;;
  --deb)
    [ "$(id -u)" = 0 ] || fail "installing a package needs root"
    if dpkg -s "$id" >/dev/null 2>&1; then fail "$id is installed already; remove it first (dpkg -P $id)"; fi
    echo "lintian $(basename "$what"):"
    lintian --tag-display-limit 0 --display-info "$what" | tee "$tmp/lintian.txt" || true
    if grep -q '^E:' "$tmp/lintian.txt"; then fail "lintian reports errors"; fi
    ok "lintian: no error ($(grep -c '^W:' "$tmp/lintian.txt" || true) warnings)"
    depends=$(dpkg-deb -f "$what" Depends)
    for lib in libsdl2-2.0-0 libsdl2-image-2.0-0 libsdl2-mixer-2.0-0 libsdl2-ttf-2.0-0 fonts-roboto-unhinted; do
      [[ "$depends" == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
    done
    for name in $(echo "$depends" | tr ',|' '\n\n' | awk '{print $1}'); do
      case "$name" in
        *-dev | cmake | make | g++* | gcc* | cpp* | pkg-config | clang* | googletest | libgtest* | libbenchmark*)
          fail "Depends names a build tool: $name" ;;
      esac
    done
    ok "Depends: $depends"
    dpkg -i "$what" >/dev/null
    installed_pkg=1
    root=/usr
    ;;
  *) fail "unknown mode $mode" ;;
esac
bin="$root/bin/rovnodukh-lite"
share="$root/share"

# ---- the files a desktop looks for ------------------------------------------------------------
for f in "$bin" "$share/rovnodukh-lite/assets/fonts/Roboto-Light.ttf" \
         "$share/rovnodukh-lite/assets/fonts/LICENSE-Roboto.txt" \
         "$share/rovnodukh-lite/assets/audiotabletka.mp3" \
         "$share/applications/$id.desktop" "$share/metainfo/$id.metainfo.xml" \
         "$share/icons/hicolor/scalable/apps/$id.svg" "$share/man/man1/rovnodukh-lite.1.gz" \
         "$share/doc/$id/copyright" "$share/doc/$id/changelog.gz"; do
  [ -f "$f" ] || fail "missing $f"
done
for n in 16 24 32 48 64 128 256 512; do
  png="$share/icons/hicolor/${n}x$n/apps/$id.png"
  [ -f "$png" ] || fail "missing $png"
  # width and height from the PNG header
  size=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4 "x" $7*256+$8}')
  [ "$size" = "${n}x$n" ] || fail "$png is $size"
done
ok "installed files and icon sizes"

desktop="$share/applications/$id.desktop"
entry() {  # entry SECTION KEY
  awk -v s="[$1]" -v k="$2" '/^\[/ {in_s = ($0 == s)} in_s && index($0, k "=") == 1 {print substr($0, length(k) + 2); exit}' "$desktop"
}
[ "$(entry 'Desktop Entry' StartupWMClass)" = "$id" ] || fail "StartupWMClass is not $id"
[ "$(entry 'Desktop Entry' Icon)" = "$id" ] || fail "Icon is not $id"
[ "$(entry 'Desktop Action audio-tablet' Name)" = "Аудиотаблетка" ] || fail "no action Аудиотаблетка"
main_exec=$(entry 'Desktop Entry' Exec)
action_exec=$(entry 'Desktop Action audio-tablet' Exec)
[ "$action_exec" = "rovnodukh-lite --open page4-1" ] || fail "the action runs '$action_exec'"
grep -q "<id>$id</id>" "$share/metainfo/$id.metainfo.xml" || fail "metainfo id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$share/metainfo/$id.metainfo.xml" ||
  fail "metainfo does not launch $id.desktop"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate"
  ok "desktop-file-validate"
else
  echo "note: desktop-file-validate not installed (desktop-file-utils), entry not validated"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"
  ok "appstreamcli validate"
else
  echo "note: appstreamcli not installed (appstream), metainfo not validated"
fi

out=$("$bin" --version)
[ "$out" = "Ровнодух Lite $version" ] || fail "--version says '$out'"

# ---- run it as a user would, with the checkout out of reach ------------------------------------
# Every run starts in a scratch folder with a scratch home, so nothing is found by accident.
home="$tmp/home"
work="$tmp/work"
mkdir -p "$home" "$work"
# A binary built in the checkout, drawing with the checkout's assets, is the reference for the
# installed app's pixels (fonts linked from the system's package included).
reference=""
if [ "$mode" = --prefix ]; then reference="$what/rovnodukh-lite"
elif [ -x "$src/build/rovnodukh-lite" ]; then reference="$src/build/rovnodukh-lite"
fi
if [ -n "$reference" ]; then "$reference" --seed 1 --tour "$tmp/tour-ref" >/dev/null || reference=""; fi
hide=""
if unshare -m true 2>/dev/null; then
  hide=unshare
elif [ "$mode" = --deb ]; then
  hide=move
  moved="$src.moved-away.$$"
  mv "$src" "$moved"
else
  echo "cannot hide the checkout here (unshare -m needs root): skipped" >&2
  exit 77
fi
# run [ENV=VALUE...] -- COMMAND...: in a mount namespace with a blank tmpfs over the checkout
run() {
  local envs=()
  local v
  for v in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do  # a sanitizer build keeps its settings
    if [ -n "${!v:-}" ]; then envs+=("$v=${!v}"); fi
  done
  while [ "$1" != -- ]; do envs+=("$1"); shift; done
  shift
  if [ "$hide" = unshare ]; then
    env -i PATH="$root/bin:/usr/bin:/bin" HOME="$home" SDL_AUDIODRIVER=dummy "${envs[@]}" \
      unshare -m -- bash -c 'mount -t tmpfs none "$1" && cd "$2" && shift 2 && exec "$@"' _ "$src" "$work" "$@"
  else
    (cd "$work" && env -i PATH="$root/bin:/usr/bin:/bin" HOME="$home" SDL_AUDIODRIVER=dummy "${envs[@]}" "$@")
  fi
}
run -- bash -c "[ ! -e '$src/assets' ]" || fail "the checkout is still reachable"

run -- "$bin" --seed 1 --tour "$tmp/tour" >/dev/null || fail "the installed app's tour failed"
shots=$(find "$tmp/tour" -name '*.png' -size +10k | wc -l)
[ "$shots" -ge 10 ] || fail "the tour left $shots screenshots"
if [ -n "$reference" ]; then
  for p in "$tmp/tour-ref"/*.png; do
    cmp -s "$p" "$tmp/tour/$(basename "$p")" || fail "installed tour differs at $(basename "$p")"
  done
  ok "screenshot tour from $work: $shots screens, the same pixels as $reference"
else
  ok "screenshot tour from $work: $shots screens"
fi

# The launcher's two commands: the entry opens the menu, the action the audio tablet.
printf 'wait 3500\n' | run -- $main_exec --script - --trace "$tmp/main.jsonl" || fail "$main_exec"
grep -q '"ev":"scene".*"id":"menu"' "$tmp/main.jsonl" || fail "the entry did not open the menu"
printf 'wait 4500\n' | run -- $action_exec --script - --trace "$tmp/action.jsonl" || fail "$action_exec"
grep -q '"ev":"scene".*"id":"page4-1"' "$tmp/action.jsonl" || fail "the action did not open page4-1"
grep -q 'audiotabletka.mp3' "$tmp/action.jsonl" || fail "the action's page played no narration"
ok "desktop entry and its action Аудиотаблетка"

# The saved cards land in the XDG data folder named by the app id.
save='wait 4200
tap-text Да
wait 1200
tap 360 640
wait 800
tap-text Мои карточки
wait 600
'
expect="1$(printf '0%.0s' $(seq 28))"
printf '%s' "$save" | run -- "$bin" --open page3-3 --script - >/dev/null || fail "saving a card"
[ "$(cat "$home/.local/share/$id/myfile5.txt" 2>/dev/null)" = "$expect" ] ||
  fail "no saved card in ~/.local/share/$id/"
printf '%s' "$save" | run XDG_DATA_HOME="$tmp/xdg" -- "$bin" --open page3-3 --script - >/dev/null ||
  fail "saving a card"
[ "$(cat "$tmp/xdg/$id/myfile5.txt" 2>/dev/null)" = "$expect" ] || fail "no saved card in \$XDG_DATA_HOME/$id/"
ok "saved cards in \$XDG_DATA_HOME/$id"

# Without its assets the app says so in one line and stops.
mkdir -p "$tmp/empty"
set +e
run -- "$bin" --assets "$tmp/empty" --headless 2>"$tmp/err1"
rc1=$?
set -e
[ "$rc1" = 3 ] && [ "$(wc -l <"$tmp/err1")" = 1 ] || fail "--assets EMPTY: exit $rc1, $(cat "$tmp/err1")"
if [ "$mode" = --prefix ]; then
  mv "$share/rovnodukh-lite" "$share/rovnodukh-lite.away"
  set +e
  run -- "$bin" --headless 2>"$tmp/err2"
  rc2=$?
  set -e
  mv "$share/rovnodukh-lite.away" "$share/rovnodukh-lite"
  [ "$rc2" = 3 ] && [ "$(wc -l <"$tmp/err2")" = 1 ] || fail "no assets: exit $rc2, $(cat "$tmp/err2")"
  grep -q "$share/rovnodukh-lite/assets" "$tmp/err2" || fail "the error does not say where it looked"
fi
ok "missing assets: one line, exit 3 ($(cat "$tmp/err1"))"
set +e
run -- "$bin" --open page9-9 --headless 2>"$tmp/err3"
rc3=$?
set -e
[ "$rc3" = 2 ] && grep -q page9-9 "$tmp/err3" || fail "--open of no screen: exit $rc3, $(cat "$tmp/err3")"
ok "--open of no screen: exit 2"

# ---- the package in a real desktop session --------------------------------------------------
if [ "$mode" = --deb ]; then
  if command -v xvfb-run >/dev/null && command -v xwininfo >/dev/null; then
    run -- xvfb-run -a -s '-screen 0 1280x1024x24' bash -c \
      "$action_exec --quit-after 6000 --trace '$tmp/window.jsonl' & sleep 3; xwininfo -root -tree > '$tmp/windows.txt'; wait" \
      >/dev/null 2>&1 || fail "the action in a window"
    grep -q "(\"$id\" \"$id\")" "$tmp/windows.txt" || fail "no window of class $id: $(grep -i rovno "$tmp/windows.txt")"
    grep -q '"ev":"scene".*"id":"page4-1"' "$tmp/window.jsonl" || fail "the window did not open page4-1"
    ok "window class $id under Xvfb, the action opens page4-1"
  else
    echo "note: xvfb-run or xwininfo missing, the window was not checked"
  fi
  dpkg -P "$id" >/dev/null
  installed_pkg=0
  [ ! -e /usr/bin/rovnodukh-lite ] && [ ! -e /usr/share/rovnodukh-lite ] && [ ! -e "$desktop" ] ||
    fail "files left after dpkg -P"
  ok "package removed"
fi
echo "all install checks passed ($mode)"
