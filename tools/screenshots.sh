#!/usr/bin/env bash
# Renders the gallery of every screen and the key states with the app's own screenshot mode,
# each reached the way a person would reach it (taps, the back key, alerts): at 720x1280 into
# docs/screens/ and at 1080x2340 (a tall phone with a status-bar inset) into
# docs/screens/1080x2340/, and at 720x1280 with the text 1.5 times its size into
# docs/screens/text-1.5x/, and at 720x1280 in high contrast into docs/screens/high-contrast/.
# DEVICE=NAME renders one device only, into docs/screens/NAME/; TEXT_SIZE=F draws the texts at
# F times their size (the app's --text-size), HIGH_CONTRAST=1 in high contrast.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
app="$root/build/rovnodukh-lite"

if [ -z "${DEVICE:-}" ]; then
  DEVICE=720x1280 OUT="$root/docs/screens" bash "$0"
  DEVICE=1080x2340 OUT="$root/docs/screens/1080x2340" SCALE=50% bash "$0"
  DEVICE=720x1280 TEXT_SIZE=1.5 OUT="$root/docs/screens/text-1.5x" bash "$0"
  DEVICE=720x1280 HIGH_CONTRAST=1 OUT="$root/docs/screens/high-contrast" bash "$0"
  exit 0
fi
device=$DEVICE
out=${OUT:-$root/docs/screens/$device}
scale=${SCALE:-75%}
look=()  # the text size and contrast the app draws in
if [ -n "${TEXT_SIZE:-}" ]; then look=(--text-size "$TEXT_SIZE"); fi
if [ -n "${HIGH_CONTRAST:-}" ]; then look+=(--high-contrast); fi
mkdir -p "$out"
# Screen size and top inset, for the taps that have no text to aim at.
case "$device" in
  720x1280) W=720 H=1280 T=0 ;;
  1080x2340) W=1080 H=2340 T=80 ;;
  750x1334) W=750 H=1334 T=40 ;;
  1125x2436) W=1125 H=2436 T=132 ;;
  *) echo "screenshots: no tap positions for $device" >&2; exit 2 ;;
esac
CENTRE="tap $((W / 2)) $((H / 2))"
HEART="tap $((W * 10 / 33)) $((H * 10 / 32))"  # the body map's third point
HELP="tap $((W * 12 / 100)) $((T + 20 + W * 75 / 1000))"  # the main menu's help button
EDGE=$((W * 97 / 100))  # drags at the right edge, clear of the buttons
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# shot NAME SCRIPT-LINES...: a fresh launch, past the splash, then the lines, then a picture.
shot() {
  local name=$1
  shift
  {
    echo "wait 3500"
    printf '%s\n' "$@"
    echo "screenshot $tmp/$name.png"
  } > "$tmp/$name.txt"
  rm -rf "$tmp/data" && mkdir -p "$tmp/data"
  if [ -n "${CARDS:-}" ]; then printf '%s' "$CARDS" > "$tmp/data/myfile5.txt"; fi
  if [ -n "${DIARY:-}" ]; then printf '%b' "$DIARY" > "$tmp/data/diary.csv"; fi
  if [ -n "${PRACTICE:-}" ]; then printf '%b' "$PRACTICE" > "$tmp/data/practice.csv"; fi
  if [ -n "${PLAN:-}" ]; then printf '%b' "$PLAN" > "$tmp/data/plan.txt"; fi
  "$app" --device "$device" "${look[@]}" --seed "${SEED:-4}" --data-dir "$tmp/data" --script "$tmp/$name.txt" >/dev/null
  convert "$tmp/$name.png" -resize "$scale" -strip "$out/$name.png"
  echo "${out#$root/}/$name.png"
}

# At a large text size: every screen once, opened by the app's own rule once the menu is up
# (--open), and the long pages scrolled to their end as well.
if [ -n "${TEXT_SIZE:-}" ]; then
  ids=$("$app" --print-needs | python3 -c 'import json, sys; print(" ".join(json.load(sys.stdin)["screens"]))')
  n=0
  for id in $ids; do
    n=$((n + 1))
    num=$(printf '%02d' "$n")
    wait=2500
    case "$id" in page2-1) wait=110000 ;; esac
    open=()
    [ "$id" = menu ] || open=("--open" "$id")
    for end in "" "-end"; do
      case "$end$id" in
        -endpage1-1 | -endpage1-2 | -endpage1-3 | -endpage2-2-0 | -endpage2-3 | -endpage3-4 | -endpage4-2 | -endpage5-1) ;;
        -end*) continue ;;
      esac
      rm -rf "$tmp/data" && mkdir -p "$tmp/data"
      printf '%s' "11000000000000000000000000011" > "$tmp/data/myfile5.txt"
      {
        echo "wait $((3500 + wait))"
        [ -z "$end" ] || printf 'key end\nwait 2500\n'
        echo "screenshot $tmp/shot.png"
      } > "$tmp/shot.txt"
      "$app" --device "$device" "${look[@]}" --seed 4 --data-dir "$tmp/data" "${open[@]}" \
        --script "$tmp/shot.txt" >/dev/null
      convert "$tmp/shot.png" -resize "$scale" -strip "$out/$num-$id$end.png"
      echo "${out#$root/}/$num-$id$end.png"
    done
  done
  exit 0
fi

M1='tap-text "01. \nПаническая \nатака"'
M2='tap-text "02. \nМеханизмы \nПА"'
M3='tap-text "03. \nТренинг \n "'
M4='tap-text "04. \nВо время \nприступа"'
W='wait 700'

# The splash is shown at 1 s, before the script's first wait ends; render it separately.
printf 'wait 1000\nscreenshot %s\n' "$tmp/s.png" > "$tmp/s.txt"
"$app" --device "$device" "${look[@]}" --script "$tmp/s.txt" >/dev/null && convert "$tmp/s.png" -resize "$scale" -strip "$out/00-splash.png"
shot 01-menu "wait 0"
shot 02-menu1-1 "$M1" "$W"
shot 03-page1-1 "$M1" "$W" 'tap-text Определение ПА' "$W"
shot 04-page1-2 "$M1" "$W" 'tap-text "Диагностические\nкритерии ПА"' "$W"
shot 05-page1-3 "$M1" "$W" 'tap-text "Типичные\nстрахи"' "$W"
shot 06-menu2-1 "$M2" "$W"
shot 07-audio-notice "$M2" "$W" 'tap-text "Замкнутый \nкруг ПА"' "wait 100"
shot 08-page2-1-at-20s "$M2" "$W" 'tap-text "Замкнутый \nкруг ПА"' "alert 1" "wait 20000"
shot 09-page2-1-complete "$M2" "$W" 'tap-text "Замкнутый \nкруг ПА"' "alert 1" "wait 110000"
shot 10-page2-2-0 "$M2" "$W" 'tap-text "Реакция \n«бей или беги»"' "alert 1" "$W"
shot 11-page2-2 "$M2" "$W" 'tap-text "Реакция \n«бей или беги»"' "alert 1" "$W" "key end" "wait 300" "tap-text Точки" "$W"
shot 12-page2-2-heart "$M2" "$W" 'tap-text "Реакция \n«бей или беги»"' "alert 1" "$W" "key end" "wait 300" "tap-text Точки" "$W" "$HEART" "$W"
shot 13-page2-3 "$M2" "$W" 'tap-text "Помощь \nспециалиста"' "$W"
shot 14-menu3-1 "$M3" "wait 2300"
shot 15-menu3-2 "$M3" "$W" 'tap-text "Дыхательные \nтехники"' "$W"
shot 16-page3-1-1-card "$M3" "$W" 'tap-text "Дыхательные \nтехники"' "$W" 'tap-text Техника 1' "alert 1" "$W"
shot 17-page3-1-1-breathing "$M3" "$W" 'tap-text "Дыхательные \nтехники"' "$W" 'tap-text Техника 1' "alert 1" "$W" "$CENTRE" "wait 3200"
shot 18-page3-1-2 "$M3" "$W" 'tap-text "Дыхательные \nтехники"' "$W" 'tap-text Техника 2' "alert 1" "$W" "$CENTRE" "wait 4500"
shot 19-page3-1-3 "$M3" "$W" 'tap-text "Дыхательные \nтехники"' "$W" 'tap-text Техника 3' "alert 1" "$W" "$CENTRE" "wait 2600"
shot 20-menu3-3 "$M3" "$W" 'tap-text "Работа с \nвниманием"' "$W"
shot 21-page3-2-1 "$M3" "$W" 'tap-text "Работа с \nвниманием"' "$W" 'tap-text Техника 1' "alert 1" "$W"
shot 22-page3-3 "$M3" "$W" 'tap-text "Совладающие \nкарточки"' "wait 1200"
shot 23-page3-3-answer "$M3" "$W" 'tap-text "Совладающие \nкарточки"' "wait 1200" 'tap-text Да' "wait 1200"
shot 24-page3-4 "$M3" "$W" 'tap-text "Дневник \nПА"' "$W"
shot 25-page3-5 "$M3" "$W" 'tap-text Помоги паникеру!' "$W"
shot 26-menu4-1 "$M4" "$W"
shot 27-page4-1 "$M4" "$W" 'tap-text "Аудио- \nтаблетка"' "alert 1" "$W"
shot 28-page4-2-empty "$M4" "$W" 'tap-text "Мои \nкарточки"' "$W"
CARDS=00100010000000000000000000001 shot 29-page4-2-saved "$M4" "$W" 'tap-text "Мои \nкарточки"' "$W"
shot 30-page5-1 "$HELP" "$W"

# The game's end alerts: answer "Да" until one shows (the seed makes it repeatable).
taps=()
for i in $(seq 1 60); do taps+=("tap-text Да" "wait 60"); done
SEED=11 shot 31-page3-5-alert "$M3" "$W" 'tap-text Помоги паникеру!' "$W" "${taps[@]}" "wait 1200"
taps=()
for i in $(seq 1 60); do taps+=("tap-text Нет" "wait 60"); done
SEED=11 shot 31-page3-5-alert-won "$M3" "$W" 'tap-text Помоги паникеру!' "$W" "${taps[@]}" "wait 1200"

# The diary kept in the app: the page's end (the template and the practice under the picture),
# the list behind the button under the text, a new entry, deleting.
D='tap-text "Дневник \nПА"'
UP=("down $EDGE $((H * 86 / 100))" "move $EDGE $((H * 70 / 100))" "move $EDGE $((H * 47 / 100))"
    "move $EDGE $((H * 23 / 100))" "move $EDGE $((H * 12 / 100))" "up $EDGE $((H * 12 / 100))" 'wait 2000')
# A slow drag of about a third of the screen, so that the list stops where the finger does.
THIRD=("down $EDGE $((H * 78 / 100))" 'wait 200' "move $EDGE $((H * 66 / 100))" 'wait 200'
       "move $EDGE $((H * 55 / 100))" 'wait 200' "move $EDGE $((H * 43 / 100))" 'wait 200'
       "move $EDGE $((H * 31 / 100))" 'wait 300' "up $EDGE $((H * 31 / 100))" 'wait 2000')
ENTRIES='Дата,Ситуация,Мысли,Эмоции,Заменяющие мысли,Сила приступа\r\n'\
'10.03.2026 08:40,"в транспорте, поезд встал в тоннеле",я задыхаюсь,"страх, растерянность","это тревога, и она пройдёт",8\r\n'\
'12.03.2026 22:15,"дома, ночью","у меня инфаркт, я умру",тревога,"паника не вызывает инфаркт, за пиком идёт спад",6\r\n'\
'14.03.2026 13:05,в магазине,"все видят, что мне плохо",стыд,снаружи приступ почти не виден,4\r\n'
shot 32-page3-4-diary-button "$M3" "$W" "$D" "$W" "${UP[@]}"
shot 33-page3-4-1-empty "$M3" "$W" "$D" "$W" 'tap-text Мой дневник' "$W"
DIARY=$ENTRIES shot 34-page3-4-1-entries "$M3" "$W" "$D" "$W" 'tap-text Мой дневник' "$W"
shot 35-page3-4-2-new "$M3" "$W" "$D" "$W" 'tap-text Мой дневник' "$W" 'tap-text Новая запись' "$W" \
  'tap-text 7' "${THIRD[@]}" 'tap-text в транспорте' 'tap-text в толпе' 'tap-text "в транспорте, в толпе"' \
  'text "стоял у дверей"'
shot 36-page3-4-2-choices "$M3" "$W" "$D" "$W" 'tap-text Мой дневник' "$W" 'tap-text Новая запись' "$W" \
  'tap-text 5' "${THIRD[@]}" 'tap-text ночью' "${THIRD[@]}" "${THIRD[@]}" 'tap-text я задыхаюсь' \
  'tap-text "все видят, что мне плохо"'
DIARY=$ENTRIES shot 37-page3-4-1-delete "$M3" "$W" "$D" "$W" 'tap-text Мой дневник' "$W" \
  'tap-text Удалить' 'wait 300'
DIARY=$ENTRIES shot 38-page3-4-1-export "$M3" "$W" "$D" "$W" 'tap-text Мой дневник' "$W" \
  'tap-text Экспорт' 'wait 300'

# «Моя практика»: the bar under section 03's tiles, the hub, and the exposure exercises.
P='tap-text Моя практика'
shot 39-page3-6 "$M3" "wait 2300" "$P" "$W"

# Taps at the centres of named objects (the answers 0-10 repeat their figures, so they are
# found by name), read from a first run of the same lines: named "LINES..." -- NAME...
named() {
  local lines=() names=()
  while [ "$1" != "--" ]; do lines+=("$1"); shift; done
  shift
  names=("$@")
  { echo "wait 3500"; printf '%s\n' "${lines[@]}"; echo "dump $tmp/probe.json"; } > "$tmp/probe.txt"
  rm -rf "$tmp/data" && mkdir -p "$tmp/data"
  if [ -n "${PRACTICE:-}" ]; then printf '%b' "$PRACTICE" > "$tmp/data/practice.csv"; fi
  if [ -n "${PLAN:-}" ]; then printf '%b' "$PLAN" > "$tmp/data/plan.txt"; fi
  "$app" --device "$device" "${look[@]}" --data-dir "$tmp/data" --script "$tmp/probe.txt" >/dev/null
  python3 - "$tmp/probe.json" "${names[@]}" <<'PY'
import json, sys
objs = json.load(open(sys.argv[1]))
objs = objs.get('objects', objs) if isinstance(objs, dict) else objs
for name in sys.argv[2:]:
    o = [o for o in objs if o.get('name') == name and o.get('visible')][-1]
    print('tap %d %d' % (o['x'] + o['w'] / 2, o['y'] + o['h'] / 2))
PY
}

CHECK='проверка,01.03.2026 10:00,ничего из списка,,,,,,,,,,,,,,,,\r\n'
HEADER='Вид,Дата,Название,Оценка,План,Оставить дома,Ожидание,"Уверенность, %","Задано, с","Прошло, с",Остановлено,Ощущения,Тревога,Похоже на приступ,Страх в начале,Страх на пике,Страх в конце,"Пробыл(а), мин",Сбылось\r\n'
E='tap-text Ощущения без страха'
GO='tap-text К упражнениям'
shot 40-page3-6-2 "$M3" "wait 2300" "$P" "$W" "$E" "$W"
shot 41-page3-6-2-1 "$M3" "wait 2300" "$P" "$W" "$E" "$W" "$GO" "$W" 'tap-text эпилепсия'
PRACTICE="$HEADER$CHECK" shot 42-page3-6-2-2-first-round "$M3" "wait 2300" "$P" "$W" "$E" "$W" "$GO" "$W"
RUN=("$M3" "wait 2300" "$P" "$W" "$E" "$W" "$GO" "$W" 'tap-text "Бег на месте · 60 с"' "$W")
PRACTICE="$HEADER$CHECK" shot 43-page3-6-2-3-how "${RUN[@]}"
BEFORE=("${RUN[@]}" 'tap-text Дальше' 'wait 300' 'tap-text сердце не выдержит' 'tap-text 80' 'wait 300')
PRACTICE="$HEADER$CHECK" shot 44-page3-6-2-3-before "${BEFORE[@]}"
PRACTICE="$HEADER$CHECK" shot 45-page3-6-2-3-countdown "${BEFORE[@]}" 'tap-text Начать отсчёт' 'wait 12000'
AFTER=("${BEFORE[@]}" 'tap-text Начать отсчёт' 'wait 60500')
mapfile -t ANSWERS < <(PRACTICE="$HEADER$CHECK" named "${AFTER[@]}" -- sensations:7 anxiety:6 like:5)
PRACTICE="$HEADER$CHECK" shot 46-page3-6-2-3-after "${AFTER[@]}" "${ANSWERS[@]}" 'wait 300'
PRACTICE="$HEADER$CHECK" shot 47-page3-6-2-3-answer "${AFTER[@]}" "${ANSWERS[@]}" 'key end' 'wait 300' 'tap-text Нет' \
  'tap-text Сохранить' "$W"
T1='ощущения,02.03.2026 19:00,'
LADDER="$HEADER$CHECK"\
"${T1}Покачать головой,,,,упаду в обморок,60,30,30,нет,5,4,5,,,,,нет\r\n"\
"${T1}Голова между коленями,,,,,,30,30,нет,3,2,1,,,,,\r\n"\
"${T1}Бег на месте,,,,сердце не выдержит,80,60,60,нет,8,7,8,,,,,нет\r\n"\
"${T1}Задержать дыхание,,,,задохнусь,70,30,14,да,7,6,6,,,,,нет\r\n"\
"${T1}Напрячь всё тело,,,,,,60,60,нет,4,2,2,,,,,\r\n"\
"${T1}Покружиться,,,,потеряю контроль,50,60,60,нет,6,5,7,,,,,нет\r\n"\
"${T1}Частое глубокое дыхание,,,,сойду с ума,60,60,60,нет,8,8,9,,,,,нет\r\n"\
"${T1}Дыхание через соломинку,,,,задохнусь,60,120,120,нет,6,5,6,,,,,нет\r\n"\
"${T1}Взгляд в одну точку,,,,,,90,90,нет,3,1,1,,,,,\r\n"\
'ощущения,03.03.2026 19:00,Покачать головой,,,,упаду в обморок,40,30,30,нет,4,3,4,,,,,нет\r\n'\
'ощущения,04.03.2026 19:00,Покачать головой,,,,упаду в обморок,20,30,30,нет,3,2,3,,,,,нет\r\n'\
'ощущения,05.03.2026 19:00,Покружиться,,,,потеряю контроль,40,60,60,нет,5,4,5,,,,,нет\r\n'
PRACTICE=$LADDER shot 48-page3-6-2-2-ladder "$M3" "wait 2300" "$P" "$W" "$E" "$W" "$GO" "$W"

# «Лестница ситуаций»: the ladder with its next step, a step planned and recorded.
S='tap-text Лестница ситуаций'
SITUATIONS="$HEADER"\
'ситуация,01.03.2026 10:00,в метро,8,,,,,,,,,,,,,,,\r\n'\
'ситуация,01.03.2026 10:01,в магазине,3,,,,,,,,,,,,,,,\r\n'\
'ситуация,01.03.2026 10:02,в очереди,5,,,,,,,,,,,,,,,\r\n'\
'ситуация,01.03.2026 10:03,далеко от дома,9,,,,,,,,,,,,,,,\r\n'\
'шаг,02.03.2026 12:00,в магазине,,"у дома, 20 мин",бутылка воды,начнётся приступ,70,,,,,,,6,7,3,20,нет\r\n'\
'шаг,04.03.2026 12:00,в магазине,,"у дома, 30 мин",бутылка воды; телефон в руке,начнётся приступ,50,,,,,,,5,6,2,30,нет\r\n'\
'шаг,05.03.2026 18:00,в очереди,,"почта, 20 мин",провожатый,упаду в обморок,60,,,,,,,7,8,5,20,нет\r\n'
PRACTICE=$SITUATIONS shot 49-page3-6-3 "$M3" "wait 2300" "$P" "$W" "$S" "$W"
STEP=("$M3" "wait 2300" "$P" "$W" "$S" "$W" 'tap-text "в очереди · 5 из 10"' "$W" 'tap-text 20 мин'
      'tap-text провожатый' 'tap-text телефон в руке' 'tap-text упаду в обморок' 'wait 200')
PRACTICE=$SITUATIONS shot 50-page3-6-3-1-plan "${STEP[@]}"
AFTER=("${STEP[@]}" 'key end' 'wait 300' 'tap-text 60' 'tap-text Записать, как прошло' "$W")
mapfile -t ANSWERS < <(PRACTICE=$SITUATIONS named "${AFTER[@]}" -- start:6 peak:7 end:3)
PRACTICE=$SITUATIONS shot 51-page3-6-3-1-after "${AFTER[@]}" "${ANSWERS[@]}" 'key end' 'wait 300' \
  'tap-text 30 мин' 'tap-text Нет' 'wait 200'
PRACTICE=$SITUATIONS shot 52-page3-6-3-1-answer "${AFTER[@]}" "${ANSWERS[@]}" 'key end' 'wait 300' \
  'tap-text 30 мин' 'tap-text Нет' 'tap-text Сохранить' "$W"

# The diary complete: the new entry's moment, duration and sensations; an entry opened to be
# changed; a long list with damaged lines told of at its end.
DIARYLIST=("$M3" "$W" "$D" "$W" 'tap-text Мой дневник' "$W")
shot 53-page3-4-2-began "${DIARYLIST[@]}" 'tap-text Новая запись' "$W" 'tap-text "−1 час"' 'tap-text 6' \
  'tap-text 15 мин' 'wait 200'
shot 54-page3-4-2-sensations "${DIARYLIST[@]}" 'tap-text Новая запись' "$W" "${THIRD[@]}" "${THIRD[@]}" \
  'tap-text сердцебиение' 'tap-text дрожь' 'wait 200'
DIARY=$ENTRIES shot 55-page3-4-2-edit "${DIARYLIST[@]}" 'tap-text Изменить' "$W"
DIARY="$ENTRIES"'garbage line\r\n' shot 56-page3-4-1-damaged "${DIARYLIST[@]}" 'key end' 'wait 1500'

# «Мой прогресс» and «План на будущее», from the hub.
PROGRESS='Дата,Ситуация,Мысли,Эмоции,Заменяющие мысли,Сила приступа,Начало приступа,Длительность в минутах,Ощущения в теле,Что я сделал(а),Что произошло на самом деле\r\n'\
'29.12.2025 09:10,в метро,,,,8,,25,"сердцебиение, нехватка воздуха",ушёл/ушла,ничего опасного не случилось\r\n'\
'02.01.2026 19:40,в метро,,,,7,,20,головокружение,ушёл/ушла,ничего опасного не случилось\r\n'\
'06.01.2026 08:30,в метро,,,,8,,30,сердцебиение,выпил(а) таблетку,ничего опасного не случилось\r\n'\
'13.01.2026 18:00,в метро,,,,6,,20,"дрожь, потливость",ушёл/ушла,ничего опасного не случилось\r\n'\
'15.01.2026 21:10,в метро,,,,7,,15,нехватка воздуха,дыхательное упражнение,ничего опасного не случилось\r\n'\
'22.01.2026 12:20,в метро,,,,6,,15,сердцебиение,остался/осталась и переждал(а),ничего опасного не случилось\r\n'\
'29.01.2026 17:45,в метро,,,,5,,15,головокружение,карточки,ничего опасного не случилось\r\n'\
'05.02.2026 09:00,в метро,,,,6,,12,"сердцебиение, дрожь","остался/осталась и переждал(а), дыхательное упражнение",ничего опасного не случилось\r\n'\
'12.02.2026 20:30,в метро,,,,4,,10,ком в горле,остался/осталась и переждал(а),ничего опасного не случилось\r\n'\
'16.02.2026 13:15,в метро,,,,5,,10,сердцебиение,ушёл/ушла,ничего опасного не случилось\r\n'\
'26.02.2026 08:50,в метро,,,,4,,8,дрожь,остался/осталась и переждал(а),ничего опасного не случилось\r\n'\
'05.03.2026 19:05,в метро,,,,3,,6,сердцебиение,"остался/осталась и переждал(а), карточки",ничего опасного не случилось\r\n'\
'12.03.2026 22:15,в метро,,,,3,,5,нехватка воздуха,остался/осталась и переждал(а),ничего опасного не случилось\r\n'\
''
shot 57-page3-6-4-empty "$M3" "wait 2300" "$P" "$W" 'tap-text Мой прогресс' "$W"
DIARY=$PROGRESS shot 58-page3-6-4 "$M3" "wait 2300" "$P" "$W" 'tap-text Мой прогресс' "$W"
DIARY=$PROGRESS shot 59-page3-6-4-lines "$M3" "wait 2300" "$P" "$W" 'tap-text Мой прогресс' "$W" "${THIRD[@]}" \
  "${THIRD[@]}"
DIARY=$PROGRESS shot 60-page3-6-4-stayed "$M3" "wait 2300" "$P" "$W" 'tap-text Мой прогресс' "$W" 'key end' 'wait 600'
shot 61-page3-6-5-empty "$M3" "wait 2300" "$P" "$W" 'key end' 'wait 600' 'tap-text План на будущее' "$W"
PLANNED='План на будущее\r\n\r\nМои ранние признаки\r\nсердцебиение, плохой сон\r\n\r\n'\
'Что мне помогает больше всего\r\nостался/осталась и переждал(а), дыхательное упражнение, '\
'карточка «Сердце не выдержит и остановится»\r\n\r\nЕсли приступы вернутся\r\nвернуться к практике в '\
'«Моей практике», записаться к специалисту\r\n\r\nКому я позвоню\r\nблизкий человек\r\n'
PLAN=$PLANNED shot 62-page3-6-5 "$M3" "wait 2300" "$P" "$W" 'key end' 'wait 600' 'tap-text План на будущее' "$W"
DIARY=$PROGRESS CARDS=01000000000000000000000000000 shot 63-page3-6-5-1 "$M3" "wait 2300" "$P" "$W" 'key end' \
  'wait 600' 'tap-text План на будущее' "$W" 'tap-text Изменить план' "$W" 'tap-text сердцебиение' \
  'tap-text плохой сон' 'wait 200'

# «Настройки», from the foot of About; «Меньше движения» turned on; the keyboard's focus ring
# on the main menu's first tile.
SETTINGS=("$HELP" "$W" 'key end' 'wait 600' 'tap-text Настройки' "$W")
shot 64-page5-2 "${SETTINGS[@]}"
shot 65-page5-2-less-motion "${SETTINGS[@]}" 'tap-text "Меньше движения: выкл."' 'wait 300'
shot 66-menu-keyboard-ring 'key tab' 'key tab' 'key tab' 'wait 100'
