#!/bin/sh
# The window's close box while the database is being copied (the guarded part of the run): the
# request is refused without a message and the installation goes on to its end. A large database
# template keeps the copy busy long enough for the request to arrive during it.
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init install_close_guard
e2e_set_dpi 120
e2e_private_medium
head -c $((256 * 1024 * 1024)) /dev/zero >>"$E2E_MEDIUM/DTAfb/Q12.FDB"

e2e_drive_from_options 600 <<'SCRIPT'
click "Начать установку"
# the copy of the template has begun (its temporary file is there; the template takes its own
# name only at the end of the guarded part): the program handles the close request during it
wait-file C:\Holter\DTAfb\Q12.FDB.~HolterSetup-*.part 60000
sys-close
expect-box "Подключите интерфейсный блок" 120000
answer No
expect-box "Установка завершена. Выйти из программы установки?" 300000
list-items
expect-item 2 "Копирование файла Q12.FDB....Завершено"
expect-item 25 "Копирование файла Quelby.Dll....Завершено"
answer Yes
wait-exit 30000 0
SCRIPT
cmp -s "$E2E_MEDIUM/DTAfb/Q12.FDB" "$(e2e_c)/Holter/DTAfb/Q12.FDB" || e2e_fail "DTAfb/Q12.FDB differs from the template"
e2e_assert_file "$(e2e_c)/Holter/Settings/lastnum.dta"
rm -rf "$E2E_MEDIUM"    # the padded copy of the medium is large
e2e_pass
