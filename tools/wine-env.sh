# Sourced by tools/setup, tools/test and tools/run: a private Wine prefix with
# its own wineserver, an Xvfb screen when asked for, clean-up of what was
# started, and whether this machine runs 32-bit code. Needs ROOT set.

verandel_locale() {
  if [ ! -d "$ROOT/.deps/locale/zh_CN.UTF-8" ]; then
    mkdir -p "$ROOT/.deps/locale"
    localedef -i zh_CN -f UTF-8 "$ROOT/.deps/locale/zh_CN.UTF-8" 2>/dev/null || true
  fi
  export LOCPATH="$ROOT/.deps/locale"
}

# The installed Wine packages and their versions, one a line. A prefix is
# made for one set of them: one made before wine32 was installed cannot start
# 64-bit programs afterwards ("could not load kernel32.dll").
verandel_wine_packages() {
  # dpkg-query fails for the packages that are not installed: only its
  # output counts.
  {
    dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package} ${Version}\n' \
      wine wine64 'wine32:i386' libwine 'libwine:i386' 2>/dev/null || true
  } | awk '$1 == "ii" { print $2 " " $3 }' | LC_ALL=C sort
}

# verandel_wine_prefix_ready DIR: makes DIR a Wine prefix for the installed
# Wine packages, remaking it when they changed since it was made.
verandel_wine_prefix_ready() {
  local prefix="$1" packages
  packages="$(verandel_wine_packages)"
  if [ -f "$prefix/.verandel-ready" ] && [ "$(cat "$prefix/.verandel-ready")" = "$packages" ]; then
    return 0
  fi
  # Only a prefix of ours, or the remains of one, is removed.
  if [ -f "$prefix/.verandel-ready" ] || [ -f "$prefix/system.reg" ]; then
    WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
    rm -rf "$prefix"
  fi
  mkdir -p "$prefix"
  WINEPREFIX="$prefix" wine wineboot -i >"$prefix/../wineboot.log" 2>&1 </dev/null
  WINEPREFIX="$prefix" wineserver -w
  WINEPREFIX="$prefix" wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
    >>"$prefix/../wineboot.log" 2>&1 </dev/null
  WINEPREFIX="$prefix" wineserver -w
  printf '%s\n' "$packages" >"$prefix/.verandel-ready"
}

# verandel_wine_prefix DIR: makes (when needed) and starts a prefix;
# wineserver stays up until verandel_wine_stop.
verandel_wine_prefix() {
  export PATH="$PATH:/usr/lib/wine"
  export WINEPREFIX="$1"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  verandel_locale
  export LC_ALL=zh_CN.UTF-8
  verandel_wine_prefix_ready "$WINEPREFIX"
  # The prefix is ours alone: a server left from the set-up above, or from an
  # earlier run, would make -p fail, so end it and start ours, kept up.
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w
  wineserver -p
  VERANDEL_WINE_STARTED=1
}

verandel_wine_stop() {
  if [ "${VERANDEL_WINE_STARTED:-0}" = 1 ]; then
    wineserver -k >/dev/null 2>&1 || true
    VERANDEL_WINE_STARTED=0
  fi
}

# verandel_xvfb: starts Xvfb at 1920 x 1080 x 24 on a display it finds free
# itself (-displayfd), so that several can start side by side.
verandel_xvfb() {
  local number_file n=""
  mkdir -p "$ROOT/build"
  number_file="$(mktemp "$ROOT/build/xvfb-display.XXXXXX")"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
  VERANDEL_XVFB_PID=$!
  for _ in $(seq 100); do
    n="$(head -1 "$number_file")"
    [ -n "$n" ] && break
    kill -0 "$VERANDEL_XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$number_file"
  if [ -z "$n" ]; then
    echo "Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$n"
}

verandel_xvfb_stop() {
  if [ -n "${VERANDEL_XVFB_PID:-}" ]; then
    kill "$VERANDEL_XVFB_PID" 2>/dev/null || true
    wait "$VERANDEL_XVFB_PID" 2>/dev/null || true
    VERANDEL_XVFB_PID=""
  fi
}

# verandel_i386_probe: whether this machine executes 32-bit x86 code, tried
# with a tiny static 32-bit program (nasm, ld) that ends with exit code 42.
# On failure VERANDEL_I386_REASON says why.
verandel_i386_probe() {
  local dir="$ROOT/build/i386-probe" rc=0
  VERANDEL_I386_REASON=""
  rm -rf "$dir"
  mkdir -p "$dir"
  cat >"$dir/probe.asm" <<'ASM'
global _start
section .text
_start:
  mov eax, 1
  mov ebx, 42
  int 0x80
ASM
  if ! nasm -f elf32 -o "$dir/probe.o" "$dir/probe.asm" >"$dir/build.log" 2>&1 ||
    ! ld -m elf_i386 -o "$dir/probe" "$dir/probe.o" >>"$dir/build.log" 2>&1; then
    VERANDEL_I386_REASON="the 32-bit probe did not build: $(head -1 "$dir/build.log")"
    return 1
  fi
  ("$dir/probe") >"$dir/run.log" 2>&1 || rc=$?
  if [ "$rc" != 42 ]; then
    # The shell's own message ends with the reason: "... Exec format error".
    VERANDEL_I386_REASON="a 32-bit program does not run here ($(sed -n 's/.*: //p' "$dir/run.log" | head -1 || true), exit code $rc)"
    return 1
  fi
  return 0
}

# verandel_win32_runnable: whether the 32-bit Windows programs can run here:
# 32-bit code executes and wine32 is installed. On failure VERANDEL_I386_REASON
# says why.
verandel_win32_runnable() {
  verandel_i386_probe || return 1
  if ! dpkg-query -W -f='${db:Status-Abbrev}' 'wine32:i386' 2>/dev/null | grep -q '^ii'; then
    VERANDEL_I386_REASON="wine32:i386 is not installed (tools/setup installs it)"
    return 1
  fi
  return 0
}
