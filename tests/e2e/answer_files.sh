#!/bin/sh
# Answer files: the wizard, walked with real clicks and /SAVEINF, writes its answers (the folder,
# the recorder picture, the driver check box) when "Начать установку" is pressed; /LOADINF with
# /VERYSILENT then installs the same (regtype.dta, the folder's files, no driver), an explicit /DIR
# winning over the file's folder; /LOADINF in the wizard presets its pages; a bad answer file is a
# bad command line (exit code 1, its line named in /LOG, nothing installed, no box in /SILENT);
# /SAVEINF through a user's link to another folder writes nothing there (exit code 1). Under Wine a
# Unix symbolic link inside the drive stands for a junction (docs/threat-model.md).
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init answer_files
# Large fonts: the complete wizard run ends with its final question, not the display-scale page.
e2e_set_dpi 120

C="$(e2e_c)"
rm -rf "$C/HolterA" "$C/HolterB" "$C/HolterX" "$C/answers" "$C/logs"
mkdir -p "$C/answers" "$C/logs"
A="$C/answers/a.inf"

# 1. The wizard with /SAVEINF: its own folder, the second picture (type 1), no driver.
E2E_ARGS='/SAVEINF=C:\answers\a.inf' e2e_drive_from_options 600 --folder 'C:\HolterA' --picture 1 <<'SCRIPT'
click "Устанавливать драйвер"
expect-checked "Устанавливать драйвер" 0
click "Начать установку"
expect-box "Установка завершена. Выйти из программы установки?" 300000
answer Yes
wait-exit 30000 0
SCRIPT
e2e_assert_file "$A"
tr -d '\r' <"$A" >"$E2E_WORK/a.txt"
for line in '[Setup]' 'Dir=C:\HolterA\' 'Type=1' 'Driver=0' 'Runtime=0'; do
    grep -qxF "$line" "$E2E_WORK/a.txt" || e2e_fail "the answer file lacks \"$line\": $(cat "$E2E_WORK/a.txt")"
done
[ "$(od -An -tu1 "$C/HolterA/regtype.dta" | tr -d ' \n')" = "1" ] || e2e_fail "the wizard's regtype.dta is not 1"

# 2. /LOADINF /VERYSILENT into a second folder (/DIR given: it wins over the file's).
e2e_silent_run 'D:\Install.exe' '/LOADINF=C:\answers\a.inf /VERYSILENT /DIR=C:\HolterB /LOG=C:\logs\loaded.log' 600
[ "$E2E_EXIT" = 0 ] || e2e_fail "/LOADINF: exit code $E2E_EXIT: $(cat "$C/logs/loaded.log")"
cmp -s "$C/HolterA/regtype.dta" "$C/HolterB/regtype.dta" || e2e_fail "regtype.dta differs"
(cd "$C/HolterA" && find . | LC_ALL=C sort) >"$E2E_WORK/list-a.txt"
(cd "$C/HolterB" && find . | LC_ALL=C sort) >"$E2E_WORK/list-b.txt"
diff "$E2E_WORK/list-a.txt" "$E2E_WORK/list-b.txt" >"$E2E_WORK/list-diff.txt" ||
    e2e_fail "the install folders differ: $(cat "$E2E_WORK/list-diff.txt")"
e2e_log_lines "$C/logs/loaded.log" >"$E2E_WORK/loaded.txt"
grep -qF 'Параметры: папка C:\HolterB\, тип регистратора 1, драйвер не устанавливается' "$E2E_WORK/loaded.txt" ||
    e2e_fail "the run's parameters: $(grep Параметры "$E2E_WORK/loaded.txt")"
grep -qF 'Ответы взяты из файла ответов C:\answers\a.inf' "$E2E_WORK/loaded.txt" || e2e_fail "the log does not name the answer file"
grep -q "^Началась установка драйверов" "$E2E_WORK/loaded.txt" && e2e_fail "the driver step ran"
e2e_assert_no_file "$(e2e_driver_dir)/FTDIDriverInstall.ran"

# 3. /LOADINF in the wizard: the folder, the recorder and the driver check box preset.
e2e_drive 300 <<'SCRIPT'
start D:\Install.exe /LOADINF=C:\answers\a.inf
wait-window "Установка комплекса" 60000
click Далее
wait-visible Выбрать 10000
expect-text Edit 1 C:\HolterA\
click Далее
wait-visible "Выберите тип регистратора" 10000
expect-enabled Далее 1
click Далее
click-in * OK 20000
wait-enabled "Начать установку" 20000
expect-checked "Устанавливать драйвер" 0
sys-close
wait-exit 30000 0
SCRIPT

# 4. A bad answer file: exit code 1 with its line in /LOG, nothing installed; no box in /SILENT.
printf '[Setup]\r\nType=2\r\nDriver=maybe\r\n' >"$C/answers/bad.inf"
e2e_silent_run 'D:\Install.exe' '/LOADINF=C:\answers\bad.inf /VERYSILENT /DIR=C:\HolterX /LOG=C:\logs\bad.log' 120
[ "$E2E_EXIT" = 1 ] || e2e_fail "a bad answer file: exit code $E2E_EXIT, not 1"
grep -qF 'файл ответов C:\answers\bad.inf, строка 3: неверное значение Driver' "$C/logs/bad.log" ||
    e2e_fail "the log does not name the line: $(cat "$C/logs/bad.log")"
e2e_assert_no_file "$C/HolterX/regtype.dta"
e2e_silent_run 'D:\Install.exe' '/LOADINF=C:\answers\bad.inf /SILENT /DIR=C:\HolterX /LOG=C:\logs\bad-silent.log' 120
[ "$E2E_EXIT" = 1 ] || e2e_fail "a bad answer file under /SILENT: exit code $E2E_EXIT, not 1"
grep -qF 'строка 3' "$C/logs/bad-silent.log" || e2e_fail "/SILENT: the log does not name the line"
e2e_assert_no_file "$C/HolterX/regtype.dta"

# 5. /SAVEINF through a linked folder: refused before the run, the other folder untouched.
mkdir -p "$C/Temp3" "$C/OtherAnswers"
printf 'the other folder'"'"'s file\r\n' >"$C/OtherAnswers/a.inf"
ln -s ../OtherAnswers "$C/Temp3/answers"
e2e_snapshot "$C/OtherAnswers" "$E2E_WORK/otheranswers"
e2e_silent_run 'D:\Install.exe' '/VERYSILENT /TYPE=1 /DIR=C:\HolterX /SAVEINF=C:\Temp3\answers\a.inf /LOG=C:\logs\linked.log' 120
[ "$E2E_EXIT" = 1 ] || e2e_fail "/SAVEINF through a link: exit code $E2E_EXIT, not 1"
e2e_assert_unchanged "$C/OtherAnswers" "$E2E_WORK/otheranswers" "$E2E_WORK/otheranswers-after" "/SAVEINF through a link"
grep -qF 'Не удалось записать файл ответов C:\Temp3\answers\a.inf: Путь C:\Temp3\answers' "$C/logs/linked.log" &&
    grep -qF 'через ссылку' "$C/logs/linked.log" ||
    e2e_fail "the log does not say why: $(cat "$C/logs/linked.log")"
e2e_assert_no_file "$C/HolterX/regtype.dta"
e2e_pass
