# Sourced by tools/setup, tools/test and tools/run: a private Wine prefix with
# its own wineserver, an Xvfb screen when asked for, clean-up of what was
# started, the Wine loader for a program, and whether (and how) this machine
# runs 32-bit code. Needs ROOT set.

# Debian's `wine` starts the 32-bit loader first whenever wine32 is installed,
# 64-bit programs included; where 32-bit code runs only under an emulator that
# adds seconds to every start. 64-bit programs (and Wine's own tools: reg,
# wineboot, taskkill) are therefore started with the 64-bit loader itself.
VERANDEL_WINE64=/usr/lib/wine/wine64
verandel_wine64() {
  if [ -x "$VERANDEL_WINE64" ]; then
    "$VERANDEL_WINE64" "$@"
  else
    wine "$@"
  fi
}

# verandel_pe_machine FILE: "amd64" or "i386" for a Windows program, from the
# machine field of its PE header; nothing for anything else.
verandel_pe_machine() {
  local offset machine
  [ -f "$1" ] || return 0
  offset="$(od -An -t u4 -j 60 -N 4 "$1" 2>/dev/null | tr -d ' ')"
  [ -n "$offset" ] || return 0
  [ "$(od -An -c -j "$offset" -N 2 "$1" 2>/dev/null | tr -d ' ')" = PE ] || return 0
  machine="$(od -An -t x2 -j $((offset + 4)) -N 2 "$1" 2>/dev/null | tr -d ' ')"
  case "$machine" in
    8664) echo amd64 ;;
    014c) echo i386 ;;
  esac
}

# verandel_i386_emulated: whether 32-bit x86 programs run here through the
# user-mode emulator (qemu-i386 registered with binfmt_misc) rather than on
# the processor itself. A registered emulator takes precedence over the
# kernel's own loader, so the registration decides.
verandel_i386_emulated() {
  local entry
  for entry in /proc/sys/fs/binfmt_misc/*; do
    [ -f "$entry" ] || continue
    if grep -qx enabled "$entry" 2>/dev/null && grep -q '^interpreter .*qemu-i386' "$entry" 2>/dev/null; then
      return 0
    fi
  done
  return 1
}

# Under the emulator a 32-bit Wine process starts in about 4 s with a guest
# address space just over 2 GiB, against 50-60 s with the emulator's default;
# 0x80010000 and below do not start, and more is slower.
VERANDEL_QEMU_RESERVED_VA=0x81000000

# verandel_wine_for EXE: sets VERANDEL_LOADER to the loader that starts EXE
# (wine64 for a 64-bit program, Debian's wine, which picks the 32-bit loader,
# otherwise). For a 32-bit program under the emulator it also exports the fast
# address-space reserve and VERANDEL_I386_EMULATED=1, which tells the tests
# that no other process can reach the program's memory.
verandel_wine_for() {
  VERANDEL_LOADER=wine
  case "$(verandel_pe_machine "$1")" in
    amd64)
      [ -x "$VERANDEL_WINE64" ] && VERANDEL_LOADER="$VERANDEL_WINE64"
      ;;
    i386)
      if verandel_i386_emulated; then
        export QEMU_RESERVED_VA="${QEMU_RESERVED_VA:-$VERANDEL_QEMU_RESERVED_VA}"
        export VERANDEL_I386_EMULATED=1
      fi
      ;;
  esac
}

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

# verandel_wine_prefix_ready DIR [BITS]: makes DIR a Wine prefix for the
# installed Wine packages, remaking it when they changed since it was made.
# BITS is 64 for a prefix that only ever runs 64-bit programs; any other
# value, or none, makes one for 32-bit programs too.
#
# With wine32 installed, the 64-bit wineboot also runs a 32-bit rundll32
# (wine.inf's Wow64Install section) for the 32-bit half of the prefix, and
# Wine has no switch to leave it out. Under the emulator that is the slow part
# of the boot: it gets the fast reserve where the prefix is for both, and an
# impossible one (the emulator then refuses to start it, as wine32's absence
# did before) where the prefix is for 64-bit programs alone. The stamp records
# which kind the prefix is.
verandel_wine_prefix_ready() {
  local prefix="$1" bits="${2:-both}" stamp reserve
  [ "$bits" = 64 ] || bits=both
  stamp="$(verandel_wine_packages; echo "programs: $bits"; echo "crash dialog: off")"
  if [ -f "$prefix/.verandel-ready" ] && [ "$(cat "$prefix/.verandel-ready")" = "$stamp" ]; then
    return 0
  fi
  # Only a prefix of ours, or the remains of one, is removed.
  if [ -f "$prefix/.verandel-ready" ] || [ -f "$prefix/system.reg" ]; then
    WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
    rm -rf "$prefix"
  fi
  mkdir -p "$prefix"
  reserve="${QEMU_RESERVED_VA:-$VERANDEL_QEMU_RESERVED_VA}"
  [ "$bits" = 64 ] && reserve=0x10000
  WINEPREFIX="$prefix" QEMU_RESERVED_VA="$reserve" \
    verandel_wine64 wineboot -i >"$prefix/../wineboot.log" 2>&1 </dev/null
  WINEPREFIX="$prefix" wineserver -w
  WINEPREFIX="$prefix" verandel_wine64 reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
    >>"$prefix/../wineboot.log" 2>&1 </dev/null
  # A program that crashes ends at once, its backtrace on its error output,
  # instead of waiting on a dialog nobody will close.
  WINEPREFIX="$prefix" verandel_wine64 reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
    >>"$prefix/../wineboot.log" 2>&1 </dev/null
  WINEPREFIX="$prefix" wineserver -w
  printf '%s\n' "$stamp" >"$prefix/.verandel-ready"
}

# verandel_wine_prefix DIR [BITS]: makes (when needed) and starts a prefix
# (BITS as for verandel_wine_prefix_ready); wineserver stays up until
# verandel_wine_stop.
verandel_wine_prefix() {
  export PATH="$PATH:/usr/lib/wine"
  export WINEPREFIX="$1"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  verandel_locale
  export LC_ALL=zh_CN.UTF-8
  verandel_wine_prefix_ready "$WINEPREFIX" "${2:-both}"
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
