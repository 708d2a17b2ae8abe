#!/usr/bin/env bash
# Checks of what Quillet installs and of its Debian package. One step per
# CTest test:
#
#   desktop-entry  desktop-file-validate on the desktop entry: no error, warning or hint
#   metainfo       appstreamcli validate --no-net --pedantic on the metadata: no issue at all
#   install-tree   `cmake --install` into a temporary root, then the tree check below
#   deb-build      cpack -G DEB from the build tree into a scratch folder
#   deb-depends    the package's control fields: every library the program links and
#                  Qt's X11 platform plug-in come from packages it depends on
#   deb-contents   the package unpacked with dpkg -x, then the tree check below
#   deb-start      the unpacked program started under Xvfb in an empty working folder:
#                  its main window must appear
#
# The tree check: the executable, the desktop entry and the metadata naming
# each other and the program's id, and every size of the artwork in
# resources/icons installed unchanged into the hicolor theme.
#
# Settings come from the environment (set by tests/package/CMakeLists.txt):
# QUILLET_SOURCE_DIR, QUILLET_BUILD_DIR, QUILLET_APP_ID, QUILLET_VERSION,
# QUILLET_CMAKE, QUILLET_CPACK, QUILLET_DEB_DIR, QUILLET_QT_XCB_PLUGIN.
# Exit 77 (skipped) only when a tool the step needs is not installed.
set -uo pipefail

step=${1:?usage: package.sh STEP}
: "${QUILLET_SOURCE_DIR:?}" "${QUILLET_APP_ID:?}" "${QUILLET_VERSION:?}"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
need() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
    done
}
finish() {
    if ((failures > 0)); then
        echo "$step: $failures failure(s)"
        exit 1
    fi
    echo "$step: ok"
    exit 0
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quillet-package.XXXXXX")
pids=()
# shellcheck disable=SC2317  # run by the EXIT trap
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    rm -rf "$scratch"
}
trap cleanup EXIT

# Width and height of a PNG, from its header.
png_size() { od -An -tu4 --endian=big -j16 -N8 "$1" | xargs; }

# The value of a key in the desktop entry's main group.
desktop_key() { sed -n "/^\[Desktop Entry\]/,/^\[/s/^$2=//p" "$1" | head -n1; }

check_tree() {
    local usr=$1/usr
    local program=$usr/bin/quillet
    if [[ -f $program && -x $program ]]; then
        file -b "$program" | grep -q '^ELF' || fail "usr/bin/quillet is not an ELF executable"
    else
        fail "no executable usr/bin/quillet"
    fi

    local desktop=$usr/share/applications/$QUILLET_APP_ID.desktop
    local icon=$QUILLET_APP_ID
    if [[ -f $desktop ]]; then
        local exec
        exec=$(desktop_key "$desktop" Exec)
        [[ -x $usr/bin/${exec%% *} ]] || fail "the desktop entry starts '$exec', which is not installed in usr/bin"
        icon=$(desktop_key "$desktop" Icon)
        [[ $icon == "$QUILLET_APP_ID" ]] || fail "the desktop entry's icon '$icon' is not named after the id $QUILLET_APP_ID"
    else
        fail "no desktop entry usr/share/applications/$QUILLET_APP_ID.desktop"
    fi

    local sizes=0 artwork size installed
    for artwork in "$QUILLET_SOURCE_DIR"/resources/icons/quillet-*.png; do
        [[ -f $artwork ]] || continue
        size=${artwork##*-}
        size=${size%.png}
        sizes=$((sizes + 1))
        installed=$usr/share/icons/hicolor/${size}x${size}/apps/$icon.png
        if [[ ! -f $installed ]]; then
            fail "icon size $size is not installed (${installed#"$1"/})"
        elif ! cmp -s "$artwork" "$installed"; then
            fail "${installed#"$1"/} differs from ${artwork#"$QUILLET_SOURCE_DIR"/}"
        elif [[ $(png_size "$installed") != "$size $size" ]]; then
            fail "${installed#"$1"/} is $(png_size "$installed"), not $size x $size"
        fi
    done
    ((sizes > 0)) || fail "no artwork found in resources/icons"
    [[ -f $usr/share/icons/hicolor/scalable/apps/$icon.svg ]] || fail "no scalable icon"

    local metainfo=$usr/share/metainfo/$QUILLET_APP_ID.metainfo.xml
    if [[ -f $metainfo ]]; then
        grep -q "<id>$QUILLET_APP_ID</id>" "$metainfo" || fail "the metadata does not carry the id $QUILLET_APP_ID"
        grep -q "<launchable type=\"desktop-id\">$QUILLET_APP_ID.desktop</launchable>" "$metainfo" \
            || fail "the metadata does not launch $QUILLET_APP_ID.desktop"
        grep -q "<release version=\"$QUILLET_VERSION\"" "$metainfo" \
            || fail "the metadata has no release $QUILLET_VERSION"
        grep -q "<screenshot" "$metainfo" || fail "the metadata has no screenshot"
    else
        fail "no metadata usr/share/metainfo/$QUILLET_APP_ID.metainfo.xml"
    fi
}

the_deb() {
    local debs=("$QUILLET_DEB_DIR"/*.deb)
    if [[ ! -f ${debs[0]} ]] && ! command -v dpkg-shlibdeps >/dev/null; then
        echo "SKIP: no package was built (dpkg-shlibdeps is not installed)" >&2
        exit 77
    fi
    if [[ ${#debs[@]} -ne 1 || ! -f ${debs[0]} ]]; then
        echo "FAIL: expected one .deb in $QUILLET_DEB_DIR (made by the deb-build test), found: ${debs[*]}" >&2
        exit 1
    fi
    echo "${debs[0]}"
}

unpack() {
    need dpkg-deb
    local deb
    deb=$(the_deb) || exit
    mkdir -p "$1"
    dpkg-deb -x "$deb" "$1" || { echo "FAIL: dpkg -x $deb"; exit 1; }
}

case $step in
desktop-entry)
    need desktop-file-validate
    file=$QUILLET_SOURCE_DIR/resources/$QUILLET_APP_ID.desktop
    output=$(desktop-file-validate "$file" 2>&1) || fail "desktop-file-validate exited with $?"
    [[ -z $output ]] || fail "desktop-file-validate reports:"$'\n'"$output"
    ;;

metainfo)
    need appstreamcli
    file=$QUILLET_SOURCE_DIR/resources/$QUILLET_APP_ID.metainfo.xml
    output=$(appstreamcli validate --no-net --pedantic "$file" 2>&1) || fail "appstreamcli validate exited with $?"
    echo "$output"
    grep -qE '^[EWIP]: ' <<<"$output" && fail "appstreamcli reports issues"
    ;;

install-tree)
    : "${QUILLET_BUILD_DIR:?}" "${QUILLET_CMAKE:?}"
    DESTDIR=$scratch/root "$QUILLET_CMAKE" --install "$QUILLET_BUILD_DIR" --prefix /usr >"$scratch/install.log" 2>&1 \
        || { cat "$scratch/install.log"; fail "cmake --install failed"; finish; }
    check_tree "$scratch/root"
    ;;

deb-build)
    : "${QUILLET_BUILD_DIR:?}" "${QUILLET_CPACK:?}" "${QUILLET_DEB_DIR:?}"
    need dpkg-deb dpkg-shlibdeps
    rm -rf "$QUILLET_DEB_DIR"
    mkdir -p "$QUILLET_DEB_DIR"
    "$QUILLET_CPACK" -G DEB --config "$QUILLET_BUILD_DIR/CPackConfig.cmake" -B "$QUILLET_DEB_DIR" \
        || fail "cpack -G DEB failed"
    ((failures == 0)) && echo "built $(the_deb)"
    ;;

deb-depends)
    : "${QUILLET_DEB_DIR:?}" "${QUILLET_QT_XCB_PLUGIN:?}"
    need dpkg-deb dpkg readelf ldd
    deb=$(the_deb) || exit
    dpkg-deb -f "$deb"
    [[ $(dpkg-deb -f "$deb" Package) == quillet ]] || fail "the package is not called quillet"
    [[ $(dpkg-deb -f "$deb" Version) == "$QUILLET_VERSION" ]] || fail "the package's version is not $QUILLET_VERSION"
    [[ $(dpkg-deb -f "$deb" Architecture) == "$(dpkg --print-architecture)" ]] || fail "wrong architecture"
    # The package names in Depends, alternatives and version constraints removed.
    depends=$(dpkg-deb -f "$deb" Depends | sed 's/[,|]/\n/g' | sed 's/(.*//; s/:.*//; s/[[:space:]]//g; /^$/d')

    # The package that owns a file, trying both sides of the merged /usr.
    owner() {
        local path=$1 found
        for candidate in "$path" "/usr$path" "${path#/usr}"; do
            found=$(dpkg -S "$candidate" 2>/dev/null | head -n1) && [[ -n $found ]] && { echo "${found%%:*}"; return; }
        done
        return 1
    }
    unpack "$scratch/root"
    program=$scratch/root/usr/bin/quillet
    needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    [[ -n $needed ]] || fail "readelf found no linked libraries in usr/bin/quillet"
    for lib in $needed; do
        path=$(ldd "$program" | awk -v lib="$lib" '$1 == lib && $2 == "=>" { print $3 }')
        if [[ -z $path || $path == "not" ]]; then
            fail "$lib is not found on this machine"
            continue
        fi
        package=$(owner "$(realpath "$path")") || package=$(owner "$path") || { fail "no package owns $path"; continue; }
        grep -qx "$package" <<<"$depends" || fail "$lib comes from $package, which the package does not depend on"
    done
    package=$(owner "$QUILLET_QT_XCB_PLUGIN") || fail "no package owns $QUILLET_QT_XCB_PLUGIN"
    [[ -z ${package:-} ]] || grep -qx "$package" <<<"$depends" \
        || fail "Qt's X11 platform plug-in comes from $package, which the package does not depend on"
    ;;

deb-contents)
    : "${QUILLET_DEB_DIR:?}"
    deb=$(the_deb) || exit
    outside=$(dpkg-deb -c "$deb" | awk '{ print $6 }' | grep -v -e '^\./$' -e '^\./usr/' || true)
    [[ -z $outside ]] || fail "the package installs outside /usr:"$'\n'"$outside"
    unpack "$scratch/root"
    check_tree "$scratch/root"
    ;;

deb-start)
    : "${QUILLET_DEB_DIR:?}"
    need Xvfb xwininfo xprop
    unpack "$scratch/root"
    program=$scratch/root/usr/bin/quillet
    [[ -x $program ]] || { fail "no executable usr/bin/quillet in the package"; finish; }

    # A virtual X server on a display it picks itself (no race with other servers).
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
    pids+=($!)
    for _ in $(seq 100); do
        [[ -s $scratch/display ]] && break
        sleep 0.1
    done
    [[ -s $scratch/display ]] || { cat "$scratch/xvfb.log"; fail "Xvfb did not start"; finish; }
    DISPLAY=:$(head -n1 "$scratch/display")
    export DISPLAY

    # The program in an empty working folder apart from one note, as a user would start it.
    mkdir -p "$scratch/work/data"
    printf 'melk\r\nbrood\r\n' >"$scratch/work/data/Boodschappen.txt"
    (cd "$scratch/work" && unset QT_QPA_PLATFORM LD_LIBRARY_PATH QT_PLUGIN_PATH &&
        exec env QT_QPA_PLATFORM=xcb "$program") >"$scratch/quillet.log" 2>&1 &
    quillet=$!
    pids=("$quillet" "${pids[@]}")

    # Qt also makes hidden helper windows under the program's name: wait for
    # the one that is mapped.
    window=
    deadline=$((SECONDS + 30))
    while [[ -z $window ]] && ((SECONDS < deadline)) && kill -0 "$quillet" 2>/dev/null; do
        for id in $(xwininfo -root -tree 2>/dev/null | awk '$2 == "\"Quillet\":" { print $1 }'); do
            xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && { window=$id; break; }
        done
        [[ -n $window ]] || sleep 0.2
    done
    if [[ -z $window ]]; then
        if kill -0 "$quillet" 2>/dev/null; then
            fail "no main window \"Quillet\" on show after 30 s"
        else
            fail "the program ended before its main window appeared"
        fi
        cat "$scratch/quillet.log"
        finish
    fi
    xwininfo -id "$window" | sed -n 's/^  \(Width\|Height\|Map State\)/\1/p'
    # The desktop entry's StartupWMClass must name the window's class, or the
    # desktop cannot tie the window to the entry and its icon.
    class=$(xprop -id "$window" WM_CLASS | sed -n 's/.*= "\(.*\)", "\(.*\)"/\2/p')
    wmclass=$(desktop_key "$scratch/root/usr/share/applications/$QUILLET_APP_ID.desktop" StartupWMClass)
    echo "WM_CLASS class: $class; StartupWMClass: $wmclass"
    [[ -z $wmclass || $class == "$wmclass" ]] || fail "the window's class '$class' is not the desktop entry's '$wmclass'"
    kill -0 "$quillet" 2>/dev/null || fail "the program ended while its window was on show"
    [[ $(ls "$scratch/work/data") == Boodschappen.txt ]] || fail "starting changed the data folder"
    ;;

*)
    echo "unknown step: $step"
    exit 2
    ;;
esac
finish
