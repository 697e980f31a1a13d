#!/usr/bin/env bash
# Checks the built Debian packages (lucebox, lucebox-cli, lucebox-agent, lucebox-display and
# lucebox-common) as a user's machine meets them: what each holds, its dependencies, lintian, the
# agent's unit (systemd-analyze), the desktop entry, the AppStream description and the man pages,
# then the programs run from the packages unpacked into a scratch root (and from a
# `cmake --install --prefix` tree), and the completion.
# Usage: check_package.sh PACKAGES_FOLDER [BUILD_DIR]
set -uo pipefail
if [ ! -d "${1:-}" ] || ! ls "$1"/lucebox_*_"$(dpkg --print-architecture)".deb >/dev/null 2>&1; then
    echo "check_package.sh: no packages to check in \"${1:-}\": scripts/package.sh did not build them" >&2
    exit 1
fi
packages=$(realpath "$1")
build=$(realpath "${2:-build}")
source_dir=$(realpath "$(dirname "$0")/../..")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# This machine's packages (arm64 ones beside them are scripts/arm64.sh's to check).
arch=$(dpkg --print-architecture)
debs=("$packages"/*_"$arch".deb "$packages"/*_all.deb)
deb_of() {
    local deb
    for deb in "$packages/$1"_*_"$arch".deb "$packages/$1"_*_all.deb; do
        [ -f "$deb" ] && { echo "$deb"; return 0; }
    done
    return 1
}

passed=0
failed=0
check() {
    local what=$1
    shift
    local out
    if out=$("$@" 2>&1); then
        passed=$((passed + 1))
        echo "ok - $what"
    else
        failed=$((failed + 1))
        echo "FAILED - $what"
        printf '%s\n' "$out" | sed 's/^/    /' | head -n 40
    fi
}

# --- What each package holds ---------------------------------------------------------------------
declare -A holds
holds[lucebox-common]="/usr/share/lucebox/Settings.ini"
holds[lucebox]="/usr/bin/lucebox /usr/share/applications/lucebox.desktop /usr/share/mime/packages/lucebox-zt4.xml
    /usr/share/icons/hicolor/scalable/apps/lucebox.svg /usr/share/icons/hicolor/16x16/apps/lucebox.png
    /usr/share/icons/hicolor/48x48/apps/lucebox.png /usr/share/icons/hicolor/256x256/apps/lucebox.png
    /usr/share/doc/lucebox/manual.md /usr/share/doc/lucebox/manual.zh.md /usr/share/doc/lucebox/readme.pdf
    /usr/share/metainfo/io.github.lucebox.Lucebox.metainfo.xml /usr/share/man/man1/lucebox.1.gz"
holds[lucebox-cli]="/usr/bin/lucebox-cli /usr/lib/lucebox/modules/lucebox-cli-draw.so /usr/lib/lucebox/modules/lucebox-cli-publish.so
    /usr/lib/lucebox/modules/lucebox-cli-link.so /usr/lib/lucebox/modules/lucebox-cli-fleet.so
    /usr/share/man/man1/lucebox-cli.1.gz /usr/share/bash-completion/completions/lucebox-cli
    /usr/share/doc/lucebox-cli/command-line.md"
holds[lucebox-agent]="/usr/bin/lucebox-agent /usr/lib/lucebox/lucebox-agent-renderer
    /usr/lib/systemd/system/lucebox-agent.service /usr/share/man/man8/lucebox-agent.8.gz
    /usr/share/doc/lucebox-agent/fleet.md /usr/share/doc/lucebox-agent/examples/agent.conf
    /usr/share/doc/lucebox-agent/examples/password.conf"
holds[lucebox-display]="/usr/bin/lucebox-display /usr/share/man/man1/lucebox-display.1.gz"
package_holds_its_files() {
    local package=$1 deb missing=0 path
    deb=$(deb_of "$package") || return 1
    dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$scratch/contents-$package"
    for path in ${holds[$package]} /usr/share/doc/$package/copyright /usr/share/doc/$package/changelog.gz; do
        grep -qxF "$path" "$scratch/contents-$package" || { echo "missing: $path"; missing=1; }
    done
    # Only under /usr: nothing in a home, /etc or /var.
    grep -v '^/$' "$scratch/contents-$package" | grep -v '^/usr/' && { echo "files outside /usr"; missing=1; }
    return $missing
}
for package in lucebox-common lucebox lucebox-cli lucebox-agent lucebox-display; do
    check "$package holds its files, all under /usr" package_holds_its_files "$package"
done
no_file_in_two_packages() {
    ! cat "$scratch"/contents-* | grep -v '/$' | sort | uniq -d | grep .
}
check "no file is in two packages" no_file_in_two_packages

no_scripts_touch_users() {
    local deb script
    for deb in "${debs[@]}"; do
        rm -rf "$scratch/control"
        dpkg-deb -e "$deb" "$scratch/control"
        for script in preinst postinst prerm postrm; do
            [ -e "$scratch/control/$script" ] || continue
            if grep -nE 'useradd|adduser|usermod|gpasswd|/home|~' "$scratch/control/$script"; then return 1; fi
        done
    done
}
check "no maintainer script changes a user, a group's members or a home" no_scripts_touch_users

# shlibdeps names the libraries with versions; each package depends on what its programs load and
# on lucebox-common of the same version, and the box's packages on no desktop library.
depends_of() { dpkg-deb -f "$(deb_of "$1")" Depends; }
depends_worked_out() {
    local package=$1 depends
    shift
    depends=$(depends_of "$package")
    echo "$package Depends: $depends"
    [[ $depends == *"lucebox-common (= "* ]] || return 1
    local want
    for want in "$@"; do
        if [[ $want == !* ]]; then
            [[ $depends != *"${want#!} "* ]] || { echo "depends on ${want#!}"; return 1; }
        else
            [[ $depends == *"$want (>="* ]] || { echo "lacks $want"; return 1; }
        fi
    done
}
check "lucebox depends on the widgets, udev and the broker's library, not QtSerialPort" \
    depends_worked_out lucebox libqt6widgets6 libudev1 libmosquitto1 '!libqt6serialport6'
check "lucebox-agent depends on the broker's library and udev, no widgets" \
    depends_worked_out lucebox-agent libmosquitto1 libudev1 '!libqt6widgets6' '!libqt6serialport6'
check "lucebox-cli depends on the broker's library and udev, no widgets" \
    depends_worked_out lucebox-cli libmosquitto1 libudev1 '!libqt6widgets6' '!libqt6serialport6'
check "lucebox-display depends on the widgets" depends_worked_out lucebox-display libqt6widgets6
common_is_for_every_architecture() { [ "$(dpkg-deb -f "$(deb_of lucebox-common)" Architecture)" = all ]; }
check "lucebox-common is for every architecture" common_is_for_every_architecture

lintian_clean() {
    local deb=$1 report
    report=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges')
    [ -n "$report" ] && printf '%s\n' "$report" >&2
    ! grep -qE '^[EW]: ' <<<"$report"
}
for deb in "${debs[@]}"; do
    check "lintian reports no error or warning for $(basename "$deb")" lintian_clean "$deb"
done

# The README's install lines, for a desk and for a box, as written there: apt resolves them
# (simulated: nothing is installed on this machine).
readme_install_lines_resolve() {
    local line ran=0
    while IFS= read -r line; do
        line=${line%%#*}
        # The desk's line goes on over two lines.
        ran=1
        (cd "$source_dir" && eval "apt-get install --simulate ${line#sudo apt install }") >"$scratch/apt.log" 2>&1 ||
            { cat "$scratch/apt.log"; return 1; }
        grep -q '^Inst lucebox-common ' "$scratch/apt.log" || { cat "$scratch/apt.log"; return 1; }
    done < <(sed -n '/^bash scripts\/package.sh/,/^```/p' "$source_dir/README.md" | sed -e ':a' -e '/\\$/N; s/\\\n//; ta' |
        grep '^sudo apt install ')
    [ "$ran" -eq 1 ]
}
check "the README's install lines for a desk and a box resolve" readme_install_lines_resolve

# --- The files a desktop and a software centre read -------------------------------------------
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$scratch/root"; done
root=$scratch/root
check "desktop-file-validate passes the desktop entry" desktop-file-validate "$root/usr/share/applications/lucebox.desktop"
check "appstreamcli validates the metainfo" \
    appstreamcli validate --no-net "$root/usr/share/metainfo/io.github.lucebox.Lucebox.metainfo.xml"
man_page_renders() {
    local page=$1 warnings text
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >"$scratch/page.txt")
    [ -z "$warnings" ] || { echo "$warnings"; return 1; }
    text=$(cat "$scratch/page.txt")
    # The synopsis and the options come from the program's own --help.
    grep -q "SYNOPSIS" <<<"$text" && grep -q "OPTIONS" <<<"$text" && grep -q -- "--version" <<<"$text" &&
        grep -q "SEE ALSO" <<<"$text"
}
for page in man1/lucebox.1 man1/lucebox-cli.1 man1/lucebox-display.1 man8/lucebox-agent.8; do
    check "man -l $page.gz renders without a warning" man_page_renders "$root/usr/share/man/$page.gz"
done
cli_page_names_every_command() {
    local text command
    text=$(MANWIDTH=200 man -l "$root/usr/share/man/man1/lucebox-cli.1.gz" 2>/dev/null)
    for command in info import export render download send timesync ports publish fleet schedule; do
        grep -qE "^ +$command( |$)" <<<"$text" || { echo "lucebox-cli(1) lacks $command"; return 1; }
    done
}
check "lucebox-cli(1) names every command" cli_page_names_every_command
unit_names_the_installed_agent() {
    grep -qx 'ExecStart=/usr/bin/lucebox-agent --config /etc/lucebox/agent.conf' \
        "$root/usr/lib/systemd/system/lucebox-agent.service"
}
check "the service starts the installed agent" unit_names_the_installed_agent

# The unit as systemd 252 (Debian 12) reads it, alone and with the password's drop-in: every line
# understood (systemd-analyze only warns of a line it ignores), the program and its man page there.
# The unit is read from a copy whose ExecStart names the unpacked program.
mkdir -p "$scratch/unit/lucebox-agent.service.d"
sed "s|^ExecStart=/usr/bin/|ExecStart=$root/usr/bin/|" "$root/usr/lib/systemd/system/lucebox-agent.service" \
    >"$scratch/unit/lucebox-agent.service"
unit_verifies() {
    local out
    out=$(MANPATH=$root/usr/share/man systemd-analyze verify "$scratch/unit/lucebox-agent.service" 2>&1) || {
        echo "$out"
        return 1
    }
    [ -z "$out" ] || { echo "$out"; return 1; }
}
check "systemd-analyze verify passes the unit" unit_verifies
cp "$root/usr/share/doc/lucebox-agent/examples/password.conf" "$scratch/unit/lucebox-agent.service.d/"
check "systemd-analyze verify passes the unit with the password's drop-in" unit_verifies
grep -qx 'LoadCredential=mqtt-password:/etc/lucebox/agent.password' "$scratch/unit/lucebox-agent.service.d/password.conf" ||
    { failed=$((failed + 1)); echo "FAILED - the drop-in hands over the password file"; }
unit_is_hardened() {
    local report level
    report=$(systemd-analyze security --offline=true --no-pager "$scratch/unit/lucebox-agent.service" 2>&1)
    level=$(sed -n 's/.*Overall exposure level for lucebox-agent.service: \([0-9.]*\).*/\1/p' <<<"$report")
    echo "exposure: ${level:-none}"
    [ -n "$level" ] && awk -v l="$level" 'BEGIN { exit !(l <= 4.0) }'
}
check "systemd-analyze security rates the unit 4.0 or lower" unit_is_hardened

# --- The programs, run from where they are unpacked ---------------------------------------------
# A user of their own: the settings are copied from the unpacked share/lucebox at the first start.
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config XDG_RUNTIME_DIR=$scratch/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
for program in lucebox lucebox-cli lucebox-display lucebox-agent; do
    check "$program --version" bash -c "'$root/usr/bin/$program' --version | grep -qx '$program [0-9.]*'"
done
runs_from() {
    local prefix=$1 out=$scratch/out-$RANDOM
    mkdir -p "$out/built"
    "$prefix/bin/lucebox-cli" info "$source_dir/examples/welcome.zt4" | grep -q '"rows"' || return 1
    # export loads the drawing module from the installed modules folder.
    "$prefix/bin/lucebox-cli" export "$source_dir/examples/welcome.zt4" --out "$out" || return 1
    "$build/bin/lucebox-cli" export "$source_dir/examples/welcome.zt4" --out "$out/built" || return 1
    # The same message data (after the 175-byte header, which carries the moment of the export).
    cmp <(tail -c +176 "$out/code.bin") <(tail -c +176 "$out/built/code.bin") || return 1
    # The settings came from the installed share/lucebox.
    cmp "$XDG_CONFIG_HOME/lucebox/Settings.ini" "$prefix/share/lucebox/Settings.ini"
}
check "info and export run from the unpacked package" runs_from "$root/usr"
window_starts() {
    local prefix=$1
    # A real X server: the platform the test command sets for widget tests is left out.
    env -u QT_QPA_PLATFORM LUCEBOX_REPORT_SHOWN=1 timeout 60 xvfb-run -a "$prefix/bin/lucebox" "$source_dir/examples/welcome.zt4" |
        grep -q '^shown '
}
check "the window starts from the unpacked package (Xvfb)" window_starts "$root/usr"
simulator_answers() {
    local prefix=$1 log=$scratch/display-$RANDOM.log
    "$prefix/bin/lucebox-display" --headless --display-name "Package check" >"$log" 2>&1 &
    local pid=$!
    local port="" i
    for i in $(seq 100); do
        port=$("$prefix/bin/lucebox-cli" ports | grep 'Package check' | cut -f1 | cut -c3-)
        [ -n "$port" ] && break
        sleep 0.1
    done
    local status=1
    [ -n "$port" ] && "$prefix/bin/lucebox-cli" download "$source_dir/examples/welcome.zt4" --port "$port" && status=0
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    return $status
}
check "a download from the unpacked package reaches its simulated sign" simulator_answers "$root/usr"

# A box beside the signs: lucebox-agent and lucebox-common alone, no desktop libraries loaded.
mkdir -p "$scratch/box"
dpkg-deb -x "$(deb_of lucebox-agent)" "$scratch/box"
dpkg-deb -x "$(deb_of lucebox-common)" "$scratch/box"
agent_alone_runs_without_widgets() {
    local box=$scratch/box/usr program
    "$box/bin/lucebox-agent" --version | grep -qx 'lucebox-agent [0-9.]*' || return 1
    printf 'broker = mqtt://127.0.0.1\nsite = s\nsign a = /dev/null\n' >"$scratch/box.conf"
    "$box/bin/lucebox-agent" --config "$scratch/box.conf" --check-config || return 1
    for program in "$box/bin/lucebox-agent" "$box/lib/lucebox/lucebox-agent-renderer"; do
        if ldd "$program" | grep -E 'Qt6Widgets'; then return 1; fi
    done
    ! ldd "$box/bin/lucebox-agent" | grep -E 'Qt6Gui'
}
check "the agent runs from its own package, the renderer alone loading QtGui" agent_alone_runs_without_widgets

# A `cmake --install --prefix` tree works alike.
rm -rf "$XDG_CONFIG_HOME"
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
check "info and export run from a --prefix install" runs_from "$scratch/prefix"

# --- Completion ----------------------------------------------------------------------------------
completes() {
    local expected=$1
    shift
    PATH=$root/usr/bin:$PATH bash -c '
        source /usr/share/bash-completion/bash_completion
        source "$1/usr/share/bash-completion/completions/lucebox-cli"
        shift
        COMP_WORDS=("$@"); COMP_CWORD=$(( $# - 1 )); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
        _lucebox_cli lucebox-cli "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}" 2>/dev/null
        printf "%s\n" "${COMPREPLY[@]}"' _ "$root" "$@" >"$scratch/completed"
    grep -qxF -- "$expected" "$scratch/completed" || { echo "got:"; cat "$scratch/completed"; return 1; }
}
check "completion: a command" completes download lucebox-cli dow
check "completion: an option of the command" completes --ports-file lucebox-cli download x.zt4 --ports
completes_in_examples() { (cd "$source_dir/examples" && completes "$@"); }
check "completion: a project by its extension" completes_in_examples welcome.zt4 lucebox-cli export ""
check "completion: a network port's scheme" completes rfc2217:// lucebox-cli download x.zt4 --port rf
check "completion: a schedule's subcommand" completes run lucebox-cli schedule r

echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
