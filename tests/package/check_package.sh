#!/usr/bin/env bash
# Checks a built lucebox_*.deb as a user's machine meets it: what it holds, lintian, the desktop
# entry, the AppStream description and the man pages, then the programs run from the package
# unpacked into a scratch root (and from a `cmake --install --prefix` tree), and the completion.
# Usage: check_package.sh PACKAGE.deb [BUILD_DIR]
set -uo pipefail
if [ ! -f "${1:-}" ]; then
    echo "check_package.sh: no package to check (\"${1:-}\"): scripts/package.sh did not build one" >&2
    exit 1
fi
deb=$(realpath "$1")
build=$(realpath "${2:-build}")
source_dir=$(realpath "$(dirname "$0")/../..")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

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

# --- What the package holds ------------------------------------------------------------------
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$scratch/contents"
holds_everything() {
    local missing=0 path
    for path in /usr/bin/lucebox /usr/bin/lucebox-cli /usr/bin/lucebox-display /usr/bin/lucebox-agent \
        /usr/lib/lucebox/modules/lucebox-cli-draw.so /usr/lib/lucebox/modules/lucebox-cli-link.so \
        /usr/lib/lucebox/modules/lucebox-cli-fleet.so /usr/share/lucebox/Settings.ini \
        /usr/share/applications/lucebox.desktop /usr/share/mime/packages/lucebox-zt4.xml \
        /usr/share/icons/hicolor/scalable/apps/lucebox.svg /usr/share/icons/hicolor/16x16/apps/lucebox.png \
        /usr/share/icons/hicolor/48x48/apps/lucebox.png /usr/share/icons/hicolor/256x256/apps/lucebox.png \
        /usr/share/doc/lucebox/manual.md /usr/share/doc/lucebox/manual.zh.md /usr/share/doc/lucebox/readme.pdf \
        /usr/share/doc/lucebox/copyright /usr/share/doc/lucebox/changelog.gz \
        /usr/share/doc/lucebox/examples/agent.conf /usr/share/metainfo/io.github.lucebox.Lucebox.metainfo.xml \
        /usr/share/man/man1/lucebox.1.gz /usr/share/man/man1/lucebox-cli.1.gz \
        /usr/share/man/man1/lucebox-display.1.gz /usr/share/man/man8/lucebox-agent.8.gz \
        /usr/share/bash-completion/completions/lucebox-cli /usr/lib/systemd/system/lucebox-agent.service; do
        grep -qxF "$path" "$scratch/contents" || { echo "missing: $path"; missing=1; }
    done
    # Only under /usr: nothing in a home, /etc or /var.
    grep -v '^/$' "$scratch/contents" | grep -v '^/usr/' && { echo "files outside /usr"; missing=1; }
    return $missing
}
check "the package holds every file, all under /usr" holds_everything

no_scripts_touch_users() {
    dpkg-deb -e "$deb" "$scratch/control"
    local script
    for script in preinst postinst prerm postrm; do
        [ -e "$scratch/control/$script" ] || continue
        if grep -nE 'useradd|adduser|usermod|gpasswd|/home|~' "$scratch/control/$script"; then return 1; fi
    done
}
check "no maintainer script changes a user, a group's members or a home" no_scripts_touch_users

depends_worked_out() {
    local depends
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "Depends: $depends"
    # shlibdeps names the libraries with versions; the Qt and mosquitto ones must be there.
    [[ $depends == *"libqt6widgets6 (>="* && $depends == *"libqt6serialport6 (>="* && $depends == *"libmosquitto1 (>="* ]]
}
check "the dependencies are worked out from the binaries" depends_worked_out

no_lintian_errors() {
    local report
    report=$(lintian --no-tag-display-limit "$deb" 2>&1 | grep -v 'running with root privileges')
    [ -n "$report" ] && printf '%s\n' "$report" >&2
    ! grep -q '^E: ' <<<"$report"
}
check "lintian reports no error" no_lintian_errors

# --- The files a desktop and a software centre read -------------------------------------------
dpkg-deb -x "$deb" "$scratch/root"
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
