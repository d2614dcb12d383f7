#!/bin/sh
# Walks the installer through its pages under Xvfb and saves a screenshot of each page, for a look
# at the layout: build/screenshots/NN-name.png. Uses the prefix and medium of tools/start.sh (run
# it once first); ends by cancelling the second walk on the cancel page.
#   tools/artwork/screenshots.sh
set -eu
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD_ROOT="${BUILD_ROOT:-$ROOT/build}"
BUILD_DIR="$BUILD_ROOT/$("$ROOT/tools/build/test-flavour.sh")"
RUN="$BUILD_DIR/start-prefix.run"
[ -x "$RUN" ] || { echo "screenshots: run tools/start.sh first" >&2; exit 1; }
OUT="$BUILD_ROOT/screenshots"
rm -rf "$OUT"; mkdir -p "$OUT"
export RUN OUT BUILD_DIR
xvfb-run -a -s "-screen 0 1280x800x24" sh -c '
    drive() { printf "%s\n" "$@" >"$BUILD_DIR/shots.txt"; timeout 300 "$RUN" "$BUILD_DIR/guidriver.exe" "$(echo "Z:$BUILD_DIR/shots.txt" | sed "s|/|\\\\|g")" >/dev/null; }
    shot() { sleep 1; import -window root "$OUT/$1.png"; echo "$OUT/$1.png"; }
    "$RUN" "D:\\Install.exe" >/dev/null 2>&1 &
    drive "wait-window \"Установка комплекса\" 120000" "sleep 1500"; shot 01-start
    drive "wait-window \"Установка комплекса\"" "maximize" "sleep 1000"; shot 01-start-maximised
    drive "wait-window \"Установка комплекса\"" "restore" "sleep 1000"
    drive "wait-window \"Установка комплекса\"" "click Далее" "wait-visible Выбрать"; shot 02-folder
    drive "wait-window \"Установка комплекса\"" "click Далее" "wait-visible Назад" "click-blank Button 0"; shot 03-recorder
    drive "wait-window \"Установка комплекса\"" "click Далее" "sleep 1500"; shot 04-driver-warning
    drive "wait-window \"Установка комплекса\"" "click-in * OK 20000" "wait-enabled \"Начать установку\" 20000"; shot 05-options
    drive "wait-window \"Установка комплекса\"" "click \"Начать установку\"" "expect-box \"Подключите\" 120000"; shot 06-driver-question
    drive "wait-window \"Установка комплекса\"" "expect-box \"Подключите\" 1000" "answer No" "wait-visible \"Изменить настройки\" 300000"; shot 07-display-scale
    drive "wait-window \"Установка комплекса\"" "click Выход" "wait-exit 30000"
    "$RUN" "D:\\Install.exe" >/dev/null 2>&1 &
    drive "wait-window \"Установка комплекса\" 120000" "click Отмена" "expect-box \"Вы уверены\" 10000"; shot 08-cancel-question
    drive "wait-window \"Установка комплекса\"" "expect-box \"Вы уверены\" 1000" "answer Yes" "wait-visible Выход"; shot 09-cancelled
    drive "wait-window \"Установка комплекса\"" "click Выход" "wait-exit 30000"
'
