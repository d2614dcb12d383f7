#!/bin/sh
# Damaged settings files (unattended runs, /VERYSILENT, exit code and log): "Settings\holter.ini"
# and "Settings\EngView.lng" beside Install.exe on the medium, and "Settings\holter.ini" already
# in the install folder, holding binary garbage, 20 MiB on one line, UTF-16 without a byte-order
# mark, a lone surrogate (UTF-16 and UTF-8) or a section header without "]". Start-up goes on with
# the defaults (the window comes up too) and the run completes; the run's write-back of the install folder's holter.ini
# keeps every byte the file had and only adds the run's two keys after them. A damaged language file
# (read at start-up when the settings ask for English) stops neither the run nor the window.
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init fault_damaged_settings
e2e_set_dpi 120
C="$(e2e_c)"
e2e_private_medium
M="$E2E_MEDIUM"
F="$E2E_WORK/forms"
mkdir -p "$F"
head -c 4096 /dev/urandom >"$F/random.bin"
python3 - "$F" <<'PY'
import sys, os
d = sys.argv[1]
def put(name, data):
    open(os.path.join(d, name), "wb").write(data)
rnd = open(os.path.join(d, "random.bin"), "rb").read()
put("garbage", b"\x01" + rnd[1:])          # no byte-order mark by chance
put("long-line", b"[Print]\r\nHeader=" + b"A" * (20 << 20) + b"\r\n")
text = "[Print]\r\nHeader=Клиника\r\n; комментарий\r\n"
put("utf16-no-bom", text.encode("utf-16-le"))
put("lone-surrogate-utf16", b"\xff\xfe" + "[Print]\r\nHeader=".encode("utf-16-le") + b"\x00\xd8" + "x\r\n".encode("utf-16-le"))
put("lone-surrogate-utf8", b"\xef\xbb\xbf[Print]\r\nHeader=\xed\xa0\x80x\r\n")
put("no-bracket", b"[Print\r\nHeader=x\r\n[options\r\nLanguageSetting=ENG\r\n")
PY
run_verysilent() { # dir log
    e2e_drive 600 <<SCRIPT
start D:\\Install.exe /VERYSILENT /TYPE=1 /NODRIVER /DIR=$1 /LOG=$2
expect-no-window-until-exit 300000 0
SCRIPT
}

# The window starts; its folder page offers FOLDER (the installation just registered).
start_window() {
    e2e_drive 180 <<SCRIPT
start D:\\Install.exe
wait-window "Установка комплекса" 60000
expect-no-box 300
click Далее
wait-visible Выбрать 10000
expect-text Edit 1 $1
close
wait-exit 20000
SCRIPT
}

n=0
for form in garbage long-line utf16-no-bom lone-surrogate-utf16 lone-surrogate-utf8 no-bracket; do
    n=$((n + 1))
    e2e_log "form $form"
    # The medium's settings and the install folder's are damaged alike.
    cp "$F/$form" "$M/Settings/holter.ini"
    mkdir -p "$C/H$n/Settings"
    cp "$F/$form" "$C/H$n/Settings/holter.ini"
    run_verysilent "C:\\H$n" "C:\\h$n.log"
    W="$C/H$n/Settings/holter.ini"
    size="$(stat -c %s "$F/$form")"
    cmp -s -n "$size" "$F/$form" "$W" || e2e_fail "$form: the written holter.ini does not keep the file's bytes"
    tail -c +"$((size + 1))" "$W" >"$E2E_WORK/added"
    case "$form" in
    lone-surrogate-utf16) python3 -c 'import sys; sys.stdout.write(open(sys.argv[1], "rb").read().decode("utf-16-le"))' "$E2E_WORK/added" >"$E2E_WORK/added.txt" ;;
    *) cp "$E2E_WORK/added" "$E2E_WORK/added.txt" ;;
    esac
    grep -q "FilterType=0" "$E2E_WORK/added.txt" && grep -q "HardwareType=1" "$E2E_WORK/added.txt" ||
        e2e_fail "$form: the run's keys were not added: $(od -c "$E2E_WORK/added" | head -5)"
    [ "$(tr -d '\r\n' <"$E2E_WORK/added.txt" | sed 's/\[options\]//; s/FilterType=0//; s/HardwareType=1//')" = "" ] ||
        e2e_fail "$form: more than the two keys were added: $(od -c "$E2E_WORK/added" | head -5)"

    # The window starts as well (the folder page offers the folder just installed, as registered).
    start_window "C:\\H$n"

    # The language file, read when the settings ask for English.
    printf '[options]\r\nLanguageSetting=ENG\r\n' >"$M/Settings/holter.ini"
    cp "$F/$form" "$M/Settings/EngView.lng"
    run_verysilent "C:\\L$n" "C:\\l$n.log"
    e2e_assert_contains "$C/L$n/Settings/holter.ini" "HardwareType=1"
    start_window "C:\\L$n"
done
e2e_pass
