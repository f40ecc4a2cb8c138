#!/usr/bin/env bash
# Proves that the app opens no network connection of its own: a headless tour of every screen
# (every link and the share button pressed as well) and a seeded monkey run under
# `strace -f -e trace=network`; any socket or connect call of a family other than AF_UNIX fails
# the check. Also checks that every web address in the settings is https (or a local file).
# Usage: tools/check_network.sh [path/to/rovnodukh-lite]
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/rovnodukh-lite}
[ -x "$bin" ] || { echo "no app binary at $bin (build first)"; exit 2; }
command -v strace >/dev/null || { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq strace; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0

# 1. Web addresses: every string constant in the settings is an https address, the prefix of a
# local file or a bare name.
urls=$(grep -oE '"[^"]*"' app/settings.cpp | tr -d '"')
bad=$(echo "$urls" | grep -E '://' | grep -vE '^(https|file)://' || true)
if [ -n "$bad" ]; then
  echo "FAIL: addresses in app/settings.cpp that are not https:"; echo "$bad"; fail=1
else
  echo "ok: all $(echo "$urls" | grep -c '://') web addresses in app/settings.cpp are https"
fi
plain=$(grep -rnoE '"http://[^"]*"' app menus pages platform content --include=*.cpp --include=*.h || true)
if [ -n "$plain" ]; then echo "FAIL: plain http addresses in the code:"; echo "$plain"; fail=1; fi

# 2. The tour: every screen through its menus, as a person would reach it.
cat > "$tmp/tour.txt" <<'TOUR'
wait 3500
tap 653 45
wait 300
tap 86 74
wait 400
tap-text Кто поддержал проект
tap-text Политика конфиденциальности
key end
wait 600
tap-text Настройки
wait 400
back
wait 400
back
wait 400
tap-text "01. \nПаническая \nатака"
wait 400
tap-text Определение ПА
wait 400
back
wait 400
tap-text "Диагностические\nкритерии ПА"
wait 400
back
wait 400
tap-text "Типичные\nстрахи"
wait 400
back
wait 400
back
wait 400
tap-text "02. \nМеханизмы \nПА"
wait 400
tap-text "Замкнутый \nкруг ПА"
alert 1
wait 5000
back
wait 400
tap-text "Реакция \n«бей или беги»"
alert 1
wait 1000
tap-text Точки
wait 400
back
wait 400
tap-text "Помощь \nспециалиста"
wait 400
tap-text Как найти специалиста
tap-text О проекте и авторах
tap-text Позвонить 112
tap-text Скорая помощь 103
back
wait 400
back
wait 400
tap-text "03. \nТренинг \n "
wait 400
tap-text "Дыхательные \nтехники"
wait 400
tap-text Техника 1
alert 1
wait 1000
back
wait 400
tap-text Техника 2
alert 1
wait 1000
back
wait 400
tap-text Техника 3
alert 1
wait 1000
back
wait 400
back
wait 400
tap-text "Работа с \nвниманием"
wait 400
tap-text Больше практических упражнений
tap-text Техника 1
alert 1
wait 400
tap-text Старт
wait 1000
back
wait 400
back
wait 400
tap-text "Совладающие \nкарточки"
wait 400
tap-text Да
wait 800
tap 360 640
wait 600
tap-text Мои карточки
wait 400
tap-text Удалить
tap-text Мои страхи
wait 400
back
wait 400
tap-text "Дневник \nПА"
wait 400
tap-text Мой дневник
wait 400
tap-text Новая запись
wait 400
tap-text 5
tap-text "15 мин"
tap-text Сохранить
wait 400
tap-text Экспорт
alert 1
back
wait 400
down 360 1100
wait 16
move 360 900
wait 16
move 360 600
wait 16
move 360 300
up 360 300
wait 1500
tap-text Шаблон таблицы
back
wait 2400
tap-text Помоги паникеру!
wait 400
tap-text Да
tap-text Нет
back
wait 400
back
wait 400
tap-text "04. \nВо время \nприступа"
wait 400
tap-text "Аудио- \nтаблетка"
alert 1
wait 1000
back
wait 400
tap-text "Мои \nкарточки"
wait 400
back
wait 400
back
wait 400
back
wait 400
back
wait 400
back
wait 400
tap-text "03. \nТренинг \n "
wait 2300
tap-text Моя практика
wait 400
tap-text Ощущения без страха
wait 400
tap-text К упражнениям
wait 400
tap-text ничего из этого
tap-text Сохранить
wait 400
tap-text "Бег на месте · 60 с"
wait 400
back
wait 400
back
wait 400
back
wait 400
tap-text Лестница ситуаций
wait 400
tap-text в магазине
tap-text 4
tap-text Добавить на лестницу
wait 400
tap-text "в магазине · 4 из 10"
wait 400
back
wait 400
back
wait 400
tap-text Мой прогресс
wait 400
back
wait 400
key end
wait 600
tap-text План на будущее
wait 400
tap-text Изменить план
wait 400
TOUR

run() {  # name, then the command
  local name=$1; shift
  strace -f -qq --seccomp-bpf -e trace=network -o "$tmp/$name.strace" "$@" >"$tmp/$name.out" 2>&1 || {
    echo "FAIL: $name did not finish:"; cat "$tmp/$name.out"; fail=1; return; }
  local calls foreign
  calls=$(grep -cE '(socket|connect)\(' "$tmp/$name.strace" || true)
  foreign=$(grep -E '(socket|connect)\(' "$tmp/$name.strace" | grep -v 'AF_UNIX' || true)
  if [ -n "$foreign" ]; then
    echo "FAIL: $name made network calls other than AF_UNIX:"; echo "$foreign"; fail=1
  else
    echo "ok: $name: $calls socket/connect calls, none but AF_UNIX ($(wc -l <"$tmp/$name.strace") network calls in all)"
  fi
}
run tour "$bin" --script "$tmp/tour.txt" --trace "$tmp/trace.jsonl" --data-dir "$tmp/data"
run monkey "$bin" --monkey 3000 --seed 7 --data-dir "$tmp/monkey"

# The tour reached every screen of the app.
# The screens are the binary's own registry (--print-needs), not a list kept here.
all=$("$bin" --print-needs | python3 -c 'import json, sys; print("\n".join(sorted(json.load(sys.stdin)["screens"])))')
seen=$(grep -oE '"ev":"scene"[^}]*"id":"[^"]*"|"id":"[^"]*"[^}]*"ev":"scene"' "$tmp/trace.jsonl" 2>/dev/null |
       grep -oE '"id":"[^"]*"' | cut -d'"' -f4 | sort -u)
missed=$(comm -23 <(echo "$all") <(echo "$seen"))
if [ -n "$missed" ]; then
  echo "FAIL: the tour did not reach:" $missed; fail=1
else
  echo "ok: the tour reached all $(echo "$all" | wc -l) screens; links opened: $(grep -c '"ev":"url"' "$tmp/trace.jsonl"), shares: $(grep -c '"ev":"share"' "$tmp/trace.jsonl")"
fi
exit $fail
