// The diary of attacks kept inside the app, and the breathing pulses, driven through the whole
// app the way a person would: taps, typing, the back key, alerts, the virtual clock.
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/diary.h"
#include "app/progress.h"
#include "fixture.h"
#include "pages/breathing.h"
#include "platform/backend.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/services.h"
#include "platform/timers.h"

using testing_app::App;
using testing_app::fileText;
using testing_app::writeFile;

namespace {

const char* kHeader = "Дата,Ситуация,Мысли,Эмоции,Заменяющие мысли,Сила приступа\r\n";
// The header once the file holds an entry with the attack's own details.
const std::string kWide =
    "Дата,Ситуация,Мысли,Эмоции,Заменяющие мысли,Сила приступа,Начало приступа,Длительность в минутах,"
    "Ощущения в теле,Что я сделал(а),Что произошло на самом деле\r\n";
const char* kNewColumns =
    "\x1fНачало приступа\x1fДлительность в минутах\x1fОщущения в теле\x1fЧто я сделал(а)\x1f"
    "Что произошло на самом деле";

// A failure told to the user in the app's own voice: Russian only (no system message in
// English), no file path, and the one button «Понятно».
void expectToldPlainly(App& a) {
    ASSERT_TRUE(a.r().system().alertOpen());
    const plat::json al = a.r().system().openAlert();
    for (const std::string& s : {al["title"].get<std::string>(), al["message"].get<std::string>()}) {
        for (char c : s) EXPECT_FALSE(std::isalpha(static_cast<unsigned char>(c)) || c == '/') << s;
    }
    EXPECT_EQ(al["buttons"], (plat::json{"Понятно"}));
}

plat::Object* named(App& a, const std::string& name) { return testing_app::shownNamed(a, name); }

std::vector<plat::Object*> allNamed(App& a, const std::string& name) {
    std::vector<plat::Object*> out;
    for (plat::Object* o : a.h->allObjects())
        if (o->name == name && a.h->sceneOf(o) == a.current() && o->visibleInTree()) out.push_back(o);
    return out;
}

void tapNamed(App& a, const std::string& name) {
    testing_app::tapInView(a, name);
    a.h->wait(50);
}

void script(App& a, const std::string& line) {
    std::string err;
    bool quit = false;
    ASSERT_TRUE(a.h->runLine(line, &err, &quit)) << line << ": " << err;
}

void openDiary(App& a) {
    a.open("page3-4");
    tapNamed(a, "button:Мой дневник");
    a.h->wait(400);
    ASSERT_EQ(a.current(), "page3-4-1");
}

void newEntry(App& a) {
    tapNamed(a, "button:Новая запись");
    a.h->wait(400);
    ASSERT_EQ(a.current(), "page3-4-2");
}

void save(App& a) {
    tapNamed(a, "button:Сохранить");
    a.h->wait(400);
}

std::string diaryFile(App& a) { return a.data + "/" + app::diary::kFile; }

std::vector<std::string> listedDates(App& a) {
    std::vector<std::string> out;
    for (plat::Object* o : allNamed(a, "entryWhen")) out.push_back(o->text());
    return out;
}

std::vector<std::string> logs(App& a, size_t mark) {
    std::vector<std::string> out;
    for (auto& e : a.h->since(mark, "log")) out.push_back(e["text"]);
    return out;
}

// Rows of a CSV file as Python's csv module reads them (a reader that is not ours), one
// row per line, fields joined by a unit separator; BOM-aware.
std::vector<std::string> readByPython(const std::string& path) {
    const char* py = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    std::string cmd =
        std::string(py) +
        " -c 'import csv,sys\n"
        "with open(sys.argv[1], encoding=\"utf-8-sig\", newline=\"\") as f:\n"
        "    for row in csv.reader(f, strict=True): print(\"\\x1f\".join(row).replace(\"\\n\", \"\\\\n\"))' " +
        path;
    std::vector<std::string> rows;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return rows;
    std::string line;
    char buf[4096];
    while (fgets(buf, sizeof buf, p)) {
        line += buf;
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
            rows.push_back(line);
            line.clear();
        }
    }
    EXPECT_EQ(pclose(p), 0) << "python's csv reader rejected " << path;
    return rows;
}

}  // namespace

// ---- the diary -------------------------------------------------------------------------------

TEST(MyDiary, EntryAddedListedAfterRestartExportedAndReadBackAsCsv) {
    const std::string dir = testing_app::newScratchDir("diary");
    {
        App a("720x1280", 1, true, dir);
        openDiary(a);
        EXPECT_NE(named(a, "emptyNotice"), nullptr);
        newEntry(a);
        // The date and time are filled in; strength, answers and typed words take a tap each.
        EXPECT_EQ(app::diary::draft->when, "14.03.2026 18:30");
        tapNamed(a, "strength:7");
        tapNamed(a, "choice:в транспорте");
        tapNamed(a, "fieldBox:1");
        script(a, "text \"стоял в пробке, \\\"душно\\\"\"");
        script(a, "key return");
        tapNamed(a, "choice:я задыхаюсь");
        tapNamed(a, "choice:страх");
        tapNamed(a, "choice:стыд");
        tapNamed(a, "choice:это тревога, и она пройдёт");
        save(a);
        EXPECT_EQ(a.current(), "page3-4-1");
        EXPECT_EQ(listedDates(a), std::vector<std::string>{"14.03.2026 18:30 · сила 7 из 10"});
    }
    {
        App a("720x1280", 1, true, dir);
        openDiary(a);
        ASSERT_EQ(listedDates(a).size(), 1u);
        EXPECT_EQ(named(a, "entryBody")->text(),
                  "Ситуация: в транспорте, стоял в пробке, \"душно\"\nМысли: я задыхаюсь\nЭмоции: страх, стыд\n"
                  "Заменяющие мысли: это тревога, и она пройдёт");
        // A second entry, later, with every column left empty.
        a.h->wait(5 * 60 * 1000);
        newEntry(a);
        save(a);
        EXPECT_EQ(listedDates(a), (std::vector<std::string>{"14.03.2026 18:35 · сила не указана",
                                                            "14.03.2026 18:30 · сила 7 из 10"}));

        const size_t mark = a.h->traceMark();
        tapNamed(a, "button:Экспорт");
        ASSERT_EQ(a.h->since(mark, "export").size(), 1u);
        ASSERT_TRUE(a.r().system().alertOpen());
        const std::string path = dir + "/" + app::diary::kExportFile;
        EXPECT_NE(a.r().system().openAlert()["message"].get<std::string>().find(path), std::string::npos);
        a.h->answerAlert(1);
        const std::string bytes = fileText(path);
        EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
        EXPECT_EQ(
            readByPython(path),
            (std::vector<std::string>{
                "Дата\x1fСитуация\x1fМысли\x1f"
                "Эмоции\x1fЗаменяющие мысли\x1fСила приступа" +
                    std::string(kNewColumns),
                "14.03.2026 18:30\x1fв транспорте, стоял в пробке, \"душно\"\x1fя задыхаюсь\x1fстрах, стыд\x1f"
                "это тревога, и она пройдёт\x1f"
                "7\x1f\x1f\x1f\x1f\x1f",
                "14.03.2026 18:35\x1f\x1f\x1f\x1f\x1f\x1f\x1f\x1f\x1f\x1f"}));
        // The app's own file: no BOM, the same rows.
        EXPECT_EQ(fileText(diaryFile(a)).substr(0, kWide.size()), kWide);
    }
    std::filesystem::remove_all(dir);
}

TEST(MyDiary, FieldsRoundTripThroughTheFileAndAForeignReader) {
    App a;
    // Quotes, commas, line breaks (from a spreadsheet), Cyrillic, empties, both strength ends.
    std::vector<app::diary::Entry> entries = {
        {"01.01.2026 00:00", "дома, ночью", "\"я умру\"", "страх", "", 0},
        {"02.01.2026 09:05", "", "строка 1\nстрока 2", "", "это пройдет", 10},
        {"03.01.2026 12:00", ",", "\"", "\r\n", " пробел ", -1},
    };
    app::diary::Book b;
    for (auto& e : entries) b.records.push_back({e, "", 0});
    std::string err;
    ASSERT_TRUE(app::diary::save(b, &err)) << err;
    app::diary::Book back = app::diary::load();
    ASSERT_EQ(back.records.size(), entries.size());
    for (size_t k = 0; k < entries.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(back.records[k].entry);
        const auto& e = *back.records[k].entry;
        EXPECT_EQ(e.when, entries[k].when);
        EXPECT_EQ(e.situation, entries[k].situation);
        EXPECT_EQ(e.thoughts, entries[k].thoughts);
        EXPECT_EQ(e.emotions, entries[k].emotions);
        EXPECT_EQ(e.replacement, entries[k].replacement);
        EXPECT_EQ(e.strength, entries[k].strength);
    }
    auto rows = readByPython(diaryFile(a));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2],
              "02.01.2026 09:05\x1f\x1fстрока 1\\nстрока 2\x1f\x1fэто пройдет\x1f"
              "10\x1f\x1f\x1f\x1f\x1f");
}

TEST(MyDiary, DamagedLinesAreSkippedLoggedAndKeptGoodEntriesAreNotLost) {
    App a;
    struct Line {
        std::string text;
        bool good;
    };
    const std::vector<Line> lines = {
        {"10.03.2026 08:00,в метро,я задохнусь,страх,,6", true},
        {"too,few,fields", false},
        {"10.03.2026 09:00,дома,,,,11", false},                // strength out of range
        {"11.03.2026 10:00,\"открытая кавычка,,,,,5", false},  // a quote never closed
        {"11.03.2026 11:00,\"на улице\",мысль,\"тревога\",,4", true},
        {"12.03.2026 12:00,\"x\"y,,,,3", false},                // text after a closing quote
        {"12.03.2026 13:00,\xD0,,,,2", false},                  // broken UTF-8
        {"13.03.2026 14:00,\"в лифте,\nзастрял\",,,,9", true},  // a line break inside quotes
        {"", true},                                             // a blank line carries nothing
        {"14.03.2026 15:00,на работе,,стыд,,", true},
        // An open quote whose closing one comes two lines later: read as one record, the three
        // lines would make one valid-looking entry and the good line between them would vanish.
        {"15.03.2026 10:00,\"кавычка", false},
        {"15.03.2026 11:00,дома,,,,5", true},
        {"конец\",,,,7", false},
    };
    std::string file = kHeader;
    for (auto& l : lines) file += l.text + "\r\n";
    writeFile(diaryFile(a), file);

    const size_t mark = a.h->traceMark();
    openDiary(a);
    EXPECT_EQ(listedDates(a),
              (std::vector<std::string>{"15.03.2026 11:00 · сила 5 из 10", "14.03.2026 15:00 · сила не указана",
                                        "13.03.2026 14:00 · сила 9 из 10", "11.03.2026 11:00 · сила 4 из 10",
                                        "10.03.2026 08:00 · сила 6 из 10"}));
    std::vector<std::string> damaged;
    for (auto& t : logs(a, mark))
        if (t.find("damaged") != std::string::npos) damaged.push_back(t);
    // Line numbers of the file, counting the header as line 1.
    EXPECT_EQ(damaged, (std::vector<std::string>{
                           "diary.csv: line 3 is damaged; it is skipped and kept in the file",
                           "diary.csv: line 4 is damaged; it is skipped and kept in the file",
                           "diary.csv: line 5 is damaged; it is skipped and kept in the file",
                           "diary.csv: line 7 is damaged; it is skipped and kept in the file",
                           "diary.csv: line 8 is damaged; it is skipped and kept in the file",
                           "diary.csv: line 13 is damaged; it is skipped and kept in the file",
                           "diary.csv: line 15 is damaged; it is skipped and kept in the file",
                       }));
    // And the list says so at its end, in one calm line.
    ASSERT_NE(named(a, "damagedNotice"), nullptr);
    EXPECT_EQ(named(a, "damagedNotice")->text(),
              "7 записей не удалось прочитать; они сохранены в файле как есть.");

    // Adding an entry rewrites the file: every line read stays, damaged or not, word for word
    // and in place; the blank line goes.
    newEntry(a);
    tapNamed(a, "strength:3");
    save(a);
    const std::string now = fileText(diaryFile(a));
    // The header gains the new columns; every line before stays as it was.
    std::string want = kWide;
    for (auto& l : lines)
        if (!l.text.empty()) want += l.text + "\r\n";
    want += "14.03.2026 18:30,,,,,3,,,,,\r\n";
    EXPECT_EQ(now, want);
    EXPECT_EQ(listedDates(a).size(), 6u);
    // Read again from the rewritten file: the same entries, the same lines skipped.
    const size_t again = a.h->traceMark();
    a.h->back();
    a.h->wait(400);
    tapNamed(a, "button:Мой дневник");
    a.h->wait(400);
    EXPECT_EQ(listedDates(a).size(), 6u);
    size_t skipped = 0;
    for (auto& t : logs(a, again)) skipped += t.find("damaged") != std::string::npos;
    EXPECT_EQ(skipped, 7u);
}

TEST(MyDiary, UnreadableOrUnwritableFileLosesNeitherTheFileNorTheDraft) {
    struct Case {
        const char* name;
        void (*breakIt)(App&);
    };
    const Case cases[] = {
        {"cannot be read", [](App& a) { a.r().files().faults.openRead = true; }},
        {"cannot be replaced", [](App& a) { a.r().files().faults.rename = true; }},
        {"disk full", [](App& a) { a.r().files().faults.diskFull = true; }},
        // Longer than the app reads: taken as unreadable, never cut short and written back.
        {"too long", [](App&) {}},
    };
    const std::string small = std::string(kHeader) + "10.03.2026 08:00,в метро,,,,6\r\n";
    std::string huge = small;
    while (huge.size() <= app::diary::kMaxBytes) huge += "10.03.2026 08:00,в метро,,,,6\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App a;
        const bool tooLong = std::string(c.name) == "too long";
        const std::string& before = tooLong ? huge : small;
        writeFile(diaryFile(a), before);
        c.breakIt(a);
        openDiary(a);
        if (tooLong || std::string(c.name) == "cannot be read") {
            // The list says so rather than showing an empty diary.
            ASSERT_NE(named(a, "emptyNotice"), nullptr);
            EXPECT_NE(named(a, "emptyNotice")->text().find("не читается"), std::string::npos);
            EXPECT_EQ(named(a, "emptyNotice")->text().find('/'), std::string::npos);
        }
        newEntry(a);
        tapNamed(a, "choice:дома");
        save(a);
        EXPECT_EQ(a.current(), "page3-4-2");
        ASSERT_TRUE(a.r().system().alertOpen());
        EXPECT_EQ(a.r().system().openAlert()["title"], "Запись не сохранена");
        expectToldPlainly(a);
        a.h->answerAlert(1);
        EXPECT_EQ(fileText(diaryFile(a)), before);
        ASSERT_TRUE(app::diary::draft);
        EXPECT_EQ(app::diary::draft->situation, "дома");
        if (tooLong) continue;
        // Once the disk is well again, the same draft is saved beside the old entry.
        a.r().files().faults = plat::FileFaults{};
        save(a);
        EXPECT_EQ(a.current(), "page3-4-1");
        EXPECT_EQ(fileText(diaryFile(a)),
                  kWide + before.substr(strlen(kHeader)) + "14.03.2026 18:30,дома,,,,,,,,,\r\n");
    }
}

TEST(MyDiary, DeletingAsksFirstAndRemovesOnlyThatEntry) {
    App a;
    const std::string e1 = "10.03.2026 08:00,в метро,,,,6\r\n", e2 = "11.03.2026 09:00,дома,,,,2\r\n",
                      e3 = "12.03.2026 10:00,ночью,,,,8\r\n";
    writeFile(diaryFile(a), kHeader + e1 + e2 + e3);
    openDiary(a);
    ASSERT_EQ(allNamed(a, "button:Удалить").size(), 3u);
    // Newest first: the second card is the entry of 11.03.
    auto press = [&](size_t k) {
        plat::RectF b = allNamed(a, "button:Удалить")[k]->screenBounds();
        a.h->tap(b.x + b.w / 2, b.y + b.h / 2);
    };
    press(1);
    ASSERT_TRUE(a.r().system().alertOpen());
    EXPECT_EQ(a.r().system().openAlert()["buttons"], (plat::json{"Удалить", "Отмена"}));
    EXPECT_NE(a.r().system().openAlert()["message"].get<std::string>().find("11.03.2026 09:00"), std::string::npos);
    a.h->answerAlert(2);
    EXPECT_EQ(fileText(diaryFile(a)), kHeader + e1 + e2 + e3);
    press(1);
    a.h->back();  // the back key closes the question like "Отмена"
    EXPECT_EQ(fileText(diaryFile(a)), kHeader + e1 + e2 + e3);
    EXPECT_EQ(a.current(), "page3-4-1");
    press(1);
    a.h->answerAlert(1);
    EXPECT_EQ(fileText(diaryFile(a)), kHeader + e1 + e3);
    EXPECT_EQ(listedDates(a),
              (std::vector<std::string>{"12.03.2026 10:00 · сила 8 из 10", "10.03.2026 08:00 · сила 6 из 10"}));
    press(0);
    a.h->answerAlert(1);
    press(0);
    a.h->answerAlert(1);
    EXPECT_EQ(fileText(diaryFile(a)), kHeader);
    EXPECT_NE(named(a, "emptyNotice"), nullptr);
}

TEST(MyDiary, TypingTakesBackspaceTheBackKeyKeepsTheDraftAndCancelDiscardsIt) {
    App a;
    openDiary(a);
    newEntry(a);
    tapNamed(a, "choice:ночью");
    tapNamed(a, "fieldBox:1");
    // The field being typed into moves above the half of the screen a phone's keyboard covers.
    const plat::RectF box = named(a, "fieldBox:1")->screenBounds();
    EXPECT_LT(box.y + box.h, app::H() / 2);
    EXPECT_GT(box.y, app::barBottom());
    script(a, "text не спалось");
    // Backspace erases whole Cyrillic letters while typing, and does not leave the screen.
    script(a, "key backspace");
    script(a, "key backspace");
    EXPECT_EQ(a.current(), "page3-4-2");
    EXPECT_EQ(app::diary::draft->situation, "ночью, не спало");
    EXPECT_EQ(named(a, "field:1")->text(), "ночью, не спало|");
    // The phone's back key still leads back; typing ends, the draft waits for the next visit.
    a.h->back();
    a.h->wait(400);
    EXPECT_EQ(a.current(), "page3-4-1");
    EXPECT_FALSE(a.r().input().textInputActive());
    EXPECT_EQ(fileText(diaryFile(a)), "<no file>");
    newEntry(a);
    EXPECT_EQ(named(a, "field:1")->text(), "ночью, не спало");
    // A tapped answer taps off again, also one that holds a comma of its own.
    tapNamed(a, "choice:ночью");
    EXPECT_EQ(app::diary::draft->situation, "не спало");
    const std::string calm = "это тревога, и она пройдёт";
    tapNamed(a, "choice:медленный выдох вернёт ясность");
    tapNamed(a, "choice:" + calm);
    EXPECT_EQ(app::diary::draft->replacement, "медленный выдох вернёт ясность, " + calm);
    EXPECT_EQ(named(a, "choice:" + calm)->kind, plat::Kind::Group);
    EXPECT_EQ(plat::buttonLabel(static_cast<plat::Group*>(named(a, "choice:" + calm)))->fill.r,
              app::colors::darkLabel.r);
    tapNamed(a, "choice:медленный выдох вернёт ясность");
    EXPECT_EQ(app::diary::draft->replacement, calm);
    tapNamed(a, "choice:" + calm);
    EXPECT_EQ(app::diary::draft->replacement, "");
    // Not typing, Backspace is the back key again.
    tapNamed(a, "button:Отмена");
    ASSERT_TRUE(a.r().system().alertOpen());
    a.h->answerAlert(2);  // go on writing
    EXPECT_TRUE(app::diary::draft);
    tapNamed(a, "button:Отмена");
    a.h->answerAlert(1);
    a.h->wait(400);
    EXPECT_EQ(a.current(), "page3-4-1");
    EXPECT_FALSE(app::diary::draft);
    EXPECT_EQ(fileText(diaryFile(a)), "<no file>");
    a.h->key("backspace");
    a.h->wait(400);
    EXPECT_EQ(a.current(), "page3-4");
}

TEST(MyDiary, ExportWithNothingToExportOrNowhereToWriteSaysSo) {
    {
        App a;
        openDiary(a);
        const size_t mark = a.h->traceMark();
        tapNamed(a, "button:Экспорт");
        EXPECT_TRUE(a.h->since(mark, "export").empty());
        ASSERT_TRUE(a.r().system().alertOpen());
        EXPECT_EQ(a.r().system().openAlert()["message"], "В дневнике пока нет записей, сохранять нечего.");
        expectToldPlainly(a);
    }
    {
        App a;
        writeFile(diaryFile(a), std::string(kHeader) + "10.03.2026 08:00,в метро,,,,6\r\n");
        openDiary(a);
        a.r().files().faults.openWrite = true;
        tapNamed(a, "button:Экспорт");
        ASSERT_TRUE(a.r().system().alertOpen());
        EXPECT_EQ(a.r().system().openAlert()["title"], "Файл не сохранён");
        expectToldPlainly(a);
        EXPECT_FALSE(std::filesystem::exists(a.data + "/" + app::diary::kExportFile));
    }
    {
        // A diary that cannot be read is not exported as an empty one.
        App a;
        writeFile(diaryFile(a), std::string(kHeader) + "10.03.2026 08:00,в метро,,,,6\r\n");
        a.r().files().faults.openRead = true;
        openDiary(a);
        const size_t mark = a.h->traceMark();
        tapNamed(a, "button:Экспорт");
        EXPECT_TRUE(a.h->since(mark, "export").empty());
        ASSERT_TRUE(a.r().system().alertOpen());
        EXPECT_EQ(a.r().system().openAlert()["title"], "Файл не сохранён");
        expectToldPlainly(a);
    }
}

// ---- breathing pulses ------------------------------------------------------------------------

namespace {

struct Pulses {
    const char* id;
    double cycle, outAt;  // the cycle's length and where its out-breath starts
};
const Pulses kPulses[] = {{"page3-1-1", 17764, 12509}, {"page3-1-2", 22014, 9000}, {"page3-1-3", 18481, 5254}};

void startExercise(App& a, const char* id) {
    a.open(id);
    plat::RectF b = named(a, "card")->screenBounds();
    a.h->tap(b.x + b.w / 2, b.y + b.h / 2);
}

}  // namespace

TEST(BreathingPulses, FallOnTheLungsPhaseBoundariesForFiveMinutes) {
    for (const Pulses& p : kPulses) {
        SCOPED_TRACE(p.id);
        App a;
        const size_t mark = a.h->traceMark();
        startExercise(a, p.id);
        a.h->wait(0);
        // The tap starts the lungs at its touch-up; the first pulse comes with it.
        auto first = a.h->since(mark, "vibrate");
        ASSERT_EQ(first.size(), 1u);
        const double t0 = first[0]["t"];
        plat::Object* fill = named(a, "lungsFill");
        // Sample the lungs just after each pulse: an in-breath starts from empty lungs and
        // fills, an out-breath from full ones and empties.
        std::vector<plat::json> seen;
        double until = t0 + 5 * 60 * 1000;
        size_t at = a.h->traceMark();
        while (a.r().clock().now() < until) {
            a.h->wait(1000.0 / 60);
            for (auto& e : a.h->since(at, "vibrate")) {
                seen.push_back(e);
                const bool in = e["pattern"] == plat::json(app::breathing::kInPulse);
                const float was = fill->yScale;
                a.host().advanceTo(a.r().clock().now());
                if (in)
                    EXPECT_LT(was, 0.05f) << "in-breath pulse at " << e["t"];
                else
                    EXPECT_GT(was, 0.9f) << "out-breath pulse at " << e["t"];
            }
            at = a.h->traceMark();
        }
        std::vector<std::pair<double, bool>> want;  // ms after the tap, in-breath?
        for (double c = 0; c <= 5 * 60 * 1000; c += p.cycle) {
            want.push_back({c, true});
            if (c + p.outAt <= 5 * 60 * 1000) want.push_back({c + p.outAt, false});
        }
        want.erase(want.begin());  // the first in-breath was checked above
        ASSERT_EQ(seen.size(), want.size());
        for (size_t k = 0; k < want.size(); ++k) {
            // Exactly on the boundary: the virtual clock has no drift to excuse.
            EXPECT_DOUBLE_EQ(seen[k]["t"].get<double>() - t0, want[k].first) << k;
            EXPECT_EQ(seen[k]["pattern"],
                      plat::json(want[k].second ? app::breathing::kInPulse : app::breathing::kOutPulse))
                << k;
        }
    }
}

TEST(BreathingPulses, SwitchIsRememberedAcrossVisitsAndRunsAndStopsPulsesAtOnce) {
    const std::string dir = testing_app::newScratchDir("pulse");
    {
        App a("720x1280", 1, true, dir);
        startExercise(a, "page3-1-2");
        ASSERT_NE(named(a, "vibrationToggle"), nullptr);
        EXPECT_EQ(plat::buttonLabel(static_cast<plat::Group*>(named(a, "vibrationToggle")))->text(),
                  "Вибрация: вкл.");
        a.h->wait(2000);
        plat::RectF b = named(a, "vibrationToggle")->screenBounds();
        a.h->tap(b.x + b.w / 2, b.y + b.h / 2);
        EXPECT_EQ(plat::buttonLabel(static_cast<plat::Group*>(named(a, "vibrationToggle")))->text(),
                  "Вибрация: выкл.");
        const size_t mark = a.h->traceMark();
        a.h->wait(60000);
        EXPECT_TRUE(a.h->since(mark, "vibrate").empty());
        // The lungs go on breathing, silent.
        EXPECT_GT(a.r().timers().pending() + (a.host().animating() ? 1 : 0), 0u);
        auto settings = plat::json::parse(fileText(dir + "/settings.json"));
        EXPECT_EQ(settings["vibration"], false);
    }
    {
        // Another run, another technique: still off; switched on, the next boundary pulses.
        writeFile(dir + "/settings.json", "{\"theme\": \"kept\", \"vibration\": false}");
        App a("720x1280", 1, true, dir);
        startExercise(a, "page3-1-1");
        const size_t mark = a.h->traceMark();
        EXPECT_TRUE(a.h->since(mark, "vibrate").empty());
        plat::RectF b = named(a, "vibrationToggle")->screenBounds();
        a.h->tap(b.x + b.w / 2, b.y + b.h / 2);
        a.h->wait(17764);
        EXPECT_EQ(a.h->since(mark, "vibrate").size(), 2u);
        auto settings = plat::json::parse(fileText(dir + "/settings.json"));
        EXPECT_EQ(settings["vibration"], true);
        EXPECT_EQ(settings["theme"], "kept");
    }
    std::filesystem::remove_all(dir);
}

TEST(BreathingPulses, NoSwitchAndNoPulsesWhereNothingCanVibrateOrAfterLeaving) {
    {
        App a("750x1334");  // the iOS profile: no vibration call for the app
        startExercise(a, "page3-1-3");
        EXPECT_EQ(named(a, "vibrationToggle"), nullptr);
        const size_t mark = a.h->traceMark();
        a.h->wait(40000);
        EXPECT_TRUE(a.h->since(mark, "vibrate").empty());
    }
    {
        App a;
        writeFile(a.data + "/settings.json", "not json at all");  // the default holds: on
        startExercise(a, "page3-1-3");
        a.h->wait(6000);
        a.h->back();
        const size_t mark = a.h->traceMark();
        a.h->wait(60000);
        EXPECT_TRUE(a.h->since(mark, "vibrate").empty());
    }
}

TEST(BreathingPulses, ASwitchThatCannotBeKeptSaysSoAndShowsWhatIsKept) {
    App a;
    startExercise(a, "page3-1-2");
    a.r().files().faults.openWrite = true;
    plat::RectF b = named(a, "vibrationToggle")->screenBounds();
    a.h->tap(b.x + b.w / 2, b.y + b.h / 2);
    ASSERT_TRUE(a.r().system().alertOpen());
    EXPECT_EQ(a.r().system().openAlert()["title"], "Настройка не сохранена");
    expectToldPlainly(a);
    a.h->answerAlert(1);
    EXPECT_EQ(plat::buttonLabel(static_cast<plat::Group*>(named(a, "vibrationToggle")))->text(),
              "Вибрация: вкл.");
    const size_t mark = a.h->traceMark();
    a.h->wait(20000);
    EXPECT_FALSE(a.h->since(mark, "vibrate").empty()) << "still on, as kept";
}

// ---- where the desktop puts an export ----------------------------------------------------------

TEST(Export, DesktopWritesIntoTheDocumentsFolderTheSessionNames) {
    const std::string home = testing_app::newScratchDir("home");
    const char* oldHome = std::getenv("HOME");
    const char* oldCfg = std::getenv("XDG_CONFIG_HOME");
    const std::string keepHome = oldHome ? oldHome : "", keepCfg = oldCfg ? oldCfg : "";
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    auto services = plat::makeServices();
    struct Case {
        const char* name;
        std::string dirsFile;  // ~/.config/user-dirs.dirs, empty: none
        std::vector<std::string> make;
        std::string want;
    };
    const Case cases[] = {
        {"named folder",
         "# written by the session\nXDG_DOCUMENTS_DIR=\"$HOME/Документы\"\n",
         {"Документы", "Documents"},
         home + "/Документы"},
        {"named folder missing", "XDG_DOCUMENTS_DIR=\"$HOME/Нет такой\"\n", {"Documents"}, home + "/Documents"},
        {"no file", "", {"Documents"}, home + "/Documents"},
        {"nothing at all", "", {}, home},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home + "/.config");
        if (!c.dirsFile.empty()) writeFile(home + "/.config/user-dirs.dirs", c.dirsFile);
        for (auto& d : c.make) std::filesystem::create_directories(std::filesystem::path(home) / d);
        EXPECT_EQ(services->userDocumentsDir(), c.want);
    }
    if (oldHome)
        setenv("HOME", keepHome.c_str(), 1);
    else
        unsetenv("HOME");
    if (oldCfg) setenv("XDG_CONFIG_HOME", keepCfg.c_str(), 1);
    std::filesystem::remove_all(home);
}

// ---- two windows on one folder ------------------------------------------------------------------

TEST(TwoWindows, ADeleteOrAnAnswerKeepsWhatTheOtherWindowSavedMeanwhile) {
    App a;
    const std::string e1 = "10.03.2026 08:00,в метро,,,,6\r\n", e2 = "11.03.2026 09:00,дома,,,,2\r\n";
    writeFile(diaryFile(a), kHeader + e1);
    openDiary(a);
    ASSERT_EQ(allNamed(a, "button:Удалить").size(), 1u);
    writeFile(diaryFile(a), kHeader + e1 + e2);  // the other window saves an entry
    tapNamed(a, "button:Удалить");
    a.h->answerAlert(1);
    EXPECT_EQ(fileText(diaryFile(a)), kHeader + e2);
    // Deleted there already: nothing else goes, and the list shows the file as it is.
    writeFile(diaryFile(a), kHeader + e1 + e2);
    tapNamed(a, "button:Удалить");  // this window still shows only 11.03
    writeFile(diaryFile(a), kHeader + e1);
    a.h->answerAlert(1);
    EXPECT_EQ(fileText(diaryFile(a)), kHeader + e1);
    EXPECT_EQ(listedDates(a), std::vector<std::string>{"10.03.2026 08:00 · сила 6 из 10"});

    // The cards: the other window's «Да» on card 5 stays when this one answers card 1.
    app::show("page3-3");
    a.h->wait(400);
    writeFile(a.cardFile(), testing_app::saved({5}));
    ASSERT_TRUE(a.h->tapText("Нет"));
    EXPECT_EQ(fileText(a.cardFile()), testing_app::saved({5}));
    ASSERT_TRUE(a.h->tapText("Да"));  // card 2
    EXPECT_EQ(fileText(a.cardFile()), testing_app::saved({2, 5}));
    // "Мои карточки" deletes the card it shows, though the file gained one before it.
    app::show("page4-2");
    a.h->wait(400);
    writeFile(a.cardFile(), testing_app::saved({1, 2, 5}));
    auto buttons = allNamed(a, "button:Удалить");
    ASSERT_EQ(buttons.size(), 2u);  // cards 2 and 5
    plat::RectF b = buttons[0]->screenBounds();
    a.h->tap(b.x + b.w / 2, b.y + b.h / 2);
    a.h->wait(100);
    EXPECT_EQ(fileText(a.cardFile()), testing_app::saved({1, 5}));
}

// Two instances at once, each a process of its own driving its own app: every save counts.
TEST(TwoWindows, FortySavesFromTwoInstancesAtOnceLeaveFortyEntries) {
    const std::string dir = testing_app::newScratchDir("two");
    constexpr int kEach = 20;
    std::vector<pid_t> kids;
    for (int k = 0; k < 2; ++k) {
        pid_t p = fork();
        ASSERT_GE(p, 0);
        if (p == 0) {
            int saved = 0;
            {
                App a("720x1280", uint32_t(k + 1), true, dir);
                a.open("page3-4-1");
                for (int i = 0; i < kEach; ++i) {
                    app::show("page3-4-2");
                    a.h->wait(400);
                    // The other instance's draft, in the file of both: this one begins its own.
                    if (a.r().system().alertOpen()) a.h->answerAlert(2);
                    tapNamed(a, "strength:" + std::to_string(k + 3));
                    save(a);
                    if (a.current() == "page3-4-1" && !a.r().system().alertOpen()) ++saved;
                }
            }
            _exit(saved == kEach ? 0 : 1);
        }
        kids.push_back(p);
    }
    for (pid_t p : kids) {
        int status = 0;
        waitpid(p, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string text = fileText(dir + "/" + app::diary::kFile);
    const auto book = app::diary::parse(text);
    EXPECT_EQ(book.entries(), size_t(2 * kEach));
    std::filesystem::remove_all(dir);
}

TEST(Settings, ADamagedFileKeepsTheKeysThatCanStillBeReadAndItsText) {
    struct Case {
        const char* text;
        plat::json kept;  // what remains besides the key written
    } cases[] = {
        {"{\"theme\": \"dark\", \"textSize\": 1.25, \"motion\": fal", {{"theme", "dark"}, {"textSize", 1.25}}},
        {"{\"theme\": \"dark\", \"textSize\": oops, \"contrast\": true}", {{"theme", "dark"}, {"contrast", true}}},
        {"{\"nested\": {\"a\": [1, \"},\"]}, \"theme\": \"x\"", {{"nested", {{"a", {1, "},"}}}}, {"theme", "x"}}},
        {"not json at all", plat::json::object()},
        {"", plat::json::object()},
    };
    for (auto& c : cases) {
        App a;
        writeFile(a.data + "/settings.json", c.text);
        ASSERT_TRUE(app::setVibrationOn(false)) << c.text;
        plat::json want = c.kept;
        want["vibration"] = false;
        EXPECT_EQ(plat::json::parse(fileText(a.data + "/settings.json")), want) << c.text;
        EXPECT_EQ(fileText(a.data + "/settings.json.damaged"), c.text);
        EXPECT_FALSE(app::vibrationOn());
    }
}

// ---- the export: what a spreadsheet would run, and earlier exports -----------------------------

TEST(Export, AFormulaIsWrittenAsTextAndAnEarlierExportIsNeverReplaced) {
    App a;
    // Each text column that a spreadsheet would take for a formula, and a negative-looking one.
    writeFile(diaryFile(a),
              kWide + "10.03.2026 08:00,=1+1,+7 999,-2,@SUM(A1),5,,,=HYPERLINK(\"x\"),,обычный\r\n");
    openDiary(a);
    tapNamed(a, "button:Экспорт");
    const std::string first = a.data + "/" + app::diary::kExportFile;
    ASSERT_TRUE(a.r().system().alertOpen());
    a.h->answerAlert(1);
    auto rows = readByPython(first);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1],
              "10.03.2026 08:00\x1f'=1+1\x1f'+7 999\x1f'-2\x1f'@SUM(A1)\x1f"
              "5\x1f\x1f\x1f'=HYPERLINK(\"x\")\x1f\x1fобычный");
    // The diary itself keeps what was typed.
    EXPECT_NE(fileText(diaryFile(a)).find(",=1+1,"), std::string::npos);
    const std::string before = fileText(first);
    // A second export, after a new entry: a dated name of its own, the first file as it was.
    a.h->wait(60 * 1000);
    newEntry(a);
    save(a);
    tapNamed(a, "button:Экспорт");
    const std::string second = a.data + "/rovnodukh-dnevnik-2026-03-14-1831.csv";
    EXPECT_NE(a.r().system().openAlert()["message"].get<std::string>().find(second), std::string::npos);
    a.h->answerAlert(1);
    EXPECT_EQ(fileText(first), before);
    EXPECT_EQ(readByPython(second).size(), 3u);
    tapNamed(a, "button:Экспорт");
    a.h->answerAlert(1);
    EXPECT_EQ(readByPython(a.data + "/rovnodukh-dnevnik-2026-03-14-1831-2.csv").size(), 3u);
}

// ---- the draft outlives the window -------------------------------------------------------------

TEST(DiaryDraft, KeptOnCloseOnBackgroundAndOnEveryFieldAndOfferedBack) {
    struct Case {
        const char* name;
        void (*end)(App&);  // how the run ends with the entry half-written
    } cases[] = {
        {"window closed", [](App& a) { a.host().appEnding("quit"); }},
        {"phone puts it to the background", [](App& a) { a.host().appEnding("background"); }},
        {"killed after the last tap", [](App&) {}},  // nothing runs: only what each tap wrote
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = testing_app::newScratchDir("draft");
        {
            App a("720x1280", 1, true, dir);
            openDiary(a);
            newEntry(a);
            tapNamed(a, "strength:6");
            tapNamed(a, "choice:ночью");
            tapNamed(a, "choice:сердцебиение");
            tapNamed(a, "minutes:15 мин");
            c.end(a);
        }
        App a("720x1280", 1, true, dir);
        openDiary(a);
        newEntry(a);
        ASSERT_TRUE(a.r().system().alertOpen());
        EXPECT_EQ(a.r().system().openAlert()["title"], "Продолжить запись?");
        a.h->answerAlert(1);
        ASSERT_TRUE(app::diary::draft);
        EXPECT_EQ(app::diary::draft->strength, 6);
        EXPECT_EQ(app::diary::draft->situation, "ночью");
        EXPECT_EQ(app::diary::draft->sensations, "сердцебиение");
        EXPECT_EQ(app::diary::draft->minutes, 15);
        save(a);
        EXPECT_EQ(a.current(), "page3-4-1");
        EXPECT_EQ(listedDates(a), std::vector<std::string>{"14.03.2026 18:30 · сила 6 из 10 · 15 мин"});
        // Saved: nothing is offered any more.
        newEntry(a);
        EXPECT_FALSE(a.r().system().alertOpen());
    }
    // «Начать новую» sets the old draft aside for the new one.
    const std::string dir = testing_app::newScratchDir("draft");
    {
        App a("720x1280", 1, true, dir);
        openDiary(a);
        newEntry(a);
        tapNamed(a, "strength:2");
    }
    App a("720x1280", 1, true, dir);
    openDiary(a);
    newEntry(a);
    a.h->answerAlert(2);
    EXPECT_EQ(app::diary::draft->strength, -1);
    tapNamed(a, "strength:9");
    EXPECT_NE(fileText(dir + "/diary-draft").find(",9,"), std::string::npos);
}

// ---- the complete entry, and changing a saved one ------------------------------------------------

TEST(DiaryEntry, RecordsWhenItBeganHowLongTheBodyWhatWasDoneAndWhatHappened) {
    App a;
    openDiary(a);
    newEntry(a);
    // Written down later: the attack began an hour and ten minutes before; never after now.
    tapNamed(a, "start:−1 час");
    tapNamed(a, "start:−10 мин");
    EXPECT_EQ(app::diary::draft->started, "14.03.2026 17:20");
    tapNamed(a, "start:+1 день");
    EXPECT_EQ(app::diary::draft->started, "14.03.2026 18:30");
    tapNamed(a, "start:−1 день");
    EXPECT_EQ(app::diary::draft->started, "13.03.2026 18:30");
    tapNamed(a, "minutes:20 мин");
    tapNamed(a, "choice:нехватка воздуха");
    tapNamed(a, "choice:дрожь");
    tapNamed(a, "choice:остался/осталась и переждал(а)");
    tapNamed(a, "choice:дыхательное упражнение");
    tapNamed(a, "choice:ничего опасного не случилось");
    tapNamed(a, "fieldBox:7");
    script(a, "text \"через 20 минут стало спокойно\"");
    script(a, "key return");
    save(a);
    EXPECT_EQ(fileText(diaryFile(a)),
              kWide +
                  "14.03.2026 18:30,,,,,,13.03.2026 18:30,20,\"нехватка воздуха, дрожь\","
                  "\"остался/осталась и переждал(а), дыхательное упражнение\","
                  "\"ничего опасного не случилось, через 20 минут стало спокойно\"\r\n");
    EXPECT_EQ(listedDates(a), std::vector<std::string>{"13.03.2026 18:30 · сила не указана · 20 мин"});
    EXPECT_EQ(named(a, "entryBody")->text(),
              "Ощущения в теле: нехватка воздуха, дрожь\n"
              "Что я сделал(а): остался/осталась и переждал(а), дыхательное упражнение\n"
              "Что произошло на самом деле: ничего опасного не случилось, через 20 минут стало спокойно");
}

TEST(DiaryEntry, ASavedEntryOpensToBeChangedAndOnlyItIsWrittenAfresh) {
    App a;
    const std::string e1 = "10.03.2026 08:00,\"в метро\",,,,6\r\n", e2 = "11.03.2026 09:00,дома,,,,2\r\n";
    writeFile(diaryFile(a), kHeader + e1 + e2);
    openDiary(a);
    // Newest first: the first «Изменить» is the entry of 11.03.
    auto edits = allNamed(a, "button:Изменить");
    ASSERT_EQ(edits.size(), 2u);
    plat::RectF b = edits[0]->screenBounds();
    a.h->tap(b.x + b.w / 2, b.y + b.h / 2);
    a.h->wait(400);
    ASSERT_EQ(a.current(), "page3-4-2");
    EXPECT_EQ(app::diary::draft->situation, "дома");
    tapNamed(a, "strength:4");
    tapNamed(a, "choice:позвонил(а) кому-то");
    save(a);
    // In its place, with every column; the other entry byte for byte, quotes and all.
    EXPECT_EQ(fileText(diaryFile(a)), kWide + e1 + "11.03.2026 09:00,дома,,,,4,,,,позвонил(а) кому-то,\r\n");
    EXPECT_EQ(listedDates(a),
              (std::vector<std::string>{"11.03.2026 09:00 · сила 4 из 10", "10.03.2026 08:00 · сила 6 из 10"}));
    // Changes given up leave it as it is.
    b = allNamed(a, "button:Изменить")[1]->screenBounds();
    a.h->tap(b.x + b.w / 2, b.y + b.h / 2);
    a.h->wait(400);
    tapNamed(a, "strength:9");
    tapNamed(a, "button:Отмена");
    EXPECT_EQ(a.r().system().openAlert()["title"], "Не сохранять изменения?");
    a.h->answerAlert(1);
    a.h->wait(400);
    EXPECT_EQ(fileText(diaryFile(a)), kWide + e1 + "11.03.2026 09:00,дома,,,,4,,,,позвонил(а) кому-то,\r\n");
}

TEST(DiaryEntry, AFieldTakesTwoThousandCharactersAndSaysSoWhenFull) {
    App a;
    openDiary(a);
    newEntry(a);
    tapNamed(a, "fieldBox:1");
    std::string chunk;
    for (int i = 0; i < 100; ++i) chunk += "слово ";  // 600 characters
    for (int i = 0; i < 4; ++i) script(a, "text \"" + chunk + "\"");
    script(a, "key return");
    size_t chars = 0;
    for (unsigned char c : app::diary::draft->situation) chars += (c & 0xC0) != 0x80;
    EXPECT_EQ(chars, app::diary::kMaxField);
    ASSERT_NE(named(a, "fieldFull"), nullptr);
    EXPECT_NE(named(a, "fieldFull")->text().find("2000"), std::string::npos);
}

// ---- a diary of years --------------------------------------------------------------------------

TEST(DiaryList, ALongDiaryShowsItsNewestAtOnceBuildsOnlyWhatIsNearAndReadsTheRestAfter) {
    App a;
    std::string file = kHeader;
    const int n = 20000;  // far more than one slice of reading
    for (int k = 0; k < n; ++k) {
        char row[96];
        std::snprintf(row, sizeof row, "%02d.%02d.2025 %02d:00,\"дома, ночью\",,,,%d\r\n", 1 + k % 28,
                      1 + (k / 28) % 12, k % 24, k % 11);
        file += row;
        if (k == 10) file += "damaged line\r\n";
    }
    // One entry with a field of a megabyte, as a foreign program may write.
    file += "01.01.2026 00:00," + std::string(1 << 20, 'x') + ",,,,5\r\n";
    writeFile(diaryFile(a), file);
    openDiary(a);
    ASSERT_FALSE(listedDates(a).empty());
    EXPECT_EQ(listedDates(a).front().substr(0, 16), "01.01.2026 00:00");
    // The card shows the start of the long field; the editor has it all.
    EXPECT_LT(allNamed(a, "entryBody")[0]->text().size(), 400u);
    EXPECT_LT(allNamed(a, "entryCard").size(), 30u);
    a.h->wait(2000);  // the rest is read in slices
    EXPECT_NE(named(a, "damagedNotice"), nullptr);
    a.h->key("end");
    a.h->wait(1000);
    auto dates = listedDates(a);
    ASSERT_FALSE(dates.empty());
    EXPECT_EQ(dates.back().substr(0, 16), "01.01.2025 00:00");  // the oldest, last
    EXPECT_LT(allNamed(a, "entryCard").size(), 30u);
    ASSERT_NE(named(a, "damagedNotice"), nullptr);
    EXPECT_EQ(named(a, "damagedNotice")->text(),
              "1 запись не удалось прочитать; она сохранена в файле как есть.");
    // Scrolled back to the top, the cards are rebuilt for the newest again.
    a.h->key("home");
    a.h->wait(1000);
    EXPECT_EQ(listedDates(a).front().substr(0, 16), "01.01.2026 00:00");
}

// ---- what the diary shows back -------------------------------------------------------------------

TEST(Progress, TwelveWeeksOfCountsAveragesAndStayingTableOfCases) {
    App a;  // for the log of damaged lines
    // Saturday 14.03.2026 18:30: its week began on Monday 09.03.
    const long long now = app::diary::minutesOf("14.03.2026 18:30");
    auto entry = [](const char* began, int strength, int minutes, const char* actions, const char* when = "") {
        app::diary::Entry e;
        e.when = *when ? when : began;
        e.started = *when ? began : "";
        e.strength = strength;
        e.minutes = minutes;
        e.actions = actions;
        return app::diary::Record{e, "", 0, true};
    };
    struct Case {
        const char* name;
        std::vector<app::diary::Record> records;
        std::vector<std::string> practice;
        int week;  // which week (11: this one) to look at
        int attacks;
        double strength, minutes;
        int stayed, left, practices;
    } cases[] = {
        {"two in this week, averaged",
         {entry("09.03.2026 00:00", 6, 10, ""), entry("14.03.2026 18:00", 8, 20, "")},
         {},
         11,
         2,
         7,
         15,
         0,
         0,
         0},
        {"Sunday night belongs to the week before", {entry("08.03.2026 23:59", 5, -1, "")}, {}, 10, 1, 5, -1, 0, 0, 0},
        {"no strength or duration given: no average", {entry("10.03.2026 12:00", -1, -1, "")}, {}, 11, 1, -1, -1, 0, 0, 0},
        {"written later: counted when it began",
         {entry("01.03.2026 10:00", 4, 5, "", "10.03.2026 09:00")},
         {},
         9,
         1,
         4,
         5,
         0,
         0,
         0},
        {"twelve weeks back is the first; thirteen is out",
         {entry("22.12.2025 00:00", 3, 3, ""), entry("21.12.2025 23:59", 9, 9, "")},
         {},
         0,
         1,
         3,
         3,
         0,
         0,
         0},
        {"dated later than now: this week", {entry("20.03.2026 10:00", 2, 2, "")}, {}, 11, 1, 2, 2, 0, 0, 0},
        {"stayed, left, and leaving after staying counts as leaving",
         {entry("10.03.2026 10:00", 5, 5, "остался/осталась и переждал(а), карточки"),
          entry("11.03.2026 10:00", 5, 5, "ушёл/ушла"),
          entry("12.03.2026 10:00", 5, 5, "остался/осталась и переждал(а), ушёл/ушла"),
          entry("13.03.2026 10:00", 5, 5, "дыхательное упражнение")},
         {},
         11,
         4,
         5,
         5,
         1,
         2,
         0},
        {"practice of the exposure file by week",
         {},
         {"10.03.2026 10:00", "11.03.2026 10:00", "01.01.2020 10:00", "garbage"},
         11,
         0,
         -1,
         -1,
         0,
         0,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app::diary::Book b;
        b.records = c.records;
        b.records.push_back({std::nullopt, "damaged", 3, false});  // never counted
        const auto s = app::progress::summarize(b, c.practice, now);
        ASSERT_EQ(s.weeks.size(), 12u);
        EXPECT_EQ(app::progress::weekLabel(s.weeks[11].start), "09.03");
        EXPECT_EQ(app::progress::weekLabel(s.weeks[0].start), "22.12");
        const auto& w = s.weeks[size_t(c.week)];
        EXPECT_EQ(w.attacks, c.attacks);
        EXPECT_DOUBLE_EQ(w.strength, c.strength);
        EXPECT_DOUBLE_EQ(w.minutes, c.minutes);
        EXPECT_EQ(s.stayed, c.stayed);
        EXPECT_EQ(s.left, c.left);
        EXPECT_EQ(s.practices, c.practices);
        EXPECT_EQ(s.anyEntries, !c.records.empty());
    }
}

TEST(Progress, TheScreenDrawsItsChartsOrACalmSentence) {
    App a;
    a.open("page3-6");
    tapNamed(a, "card:Мой прогресс");
    a.h->wait(400);
    ASSERT_EQ(a.current(), "page3-6-4");
    // No entries: a sentence, and no axes at all.
    ASSERT_NE(named(a, "emptyNotice"), nullptr);
    EXPECT_EQ(named(a, "attacksChart"), nullptr);
    EXPECT_TRUE(allNamed(a, "chartBackground").empty());
    a.h->back();
    a.h->wait(400);
    writeFile(diaryFile(a), kWide + "10.03.2026 08:00,,,,,6,,12,,остался/осталась и переждал(а),\r\n" +
                                "11.03.2026 08:00,,,,,8,,20,,ушёл/ушла,\r\n" + "02.03.2026 08:00,,,,,4,,,,,\r\n");
    tapNamed(a, "card:Мой прогресс");
    a.h->wait(400);
    ASSERT_NE(named(a, "attacksChart"), nullptr);
    EXPECT_EQ(named(a, "attacksLine")->text(), "За 12 недель в дневнике 3 приступа.");
    std::vector<std::string> bars;
    for (auto* o : allNamed(a, "bar:2")) bars.push_back(o->name);
    EXPECT_EQ(bars.size(), 1u);  // this week
    EXPECT_EQ(allNamed(a, "bar:1").size(), 1u);
    EXPECT_EQ(allNamed(a, "bar:0").size(), 10u);
    EXPECT_EQ(allNamed(a, "point:7").size(), 1u);  // this week's strength
    EXPECT_EQ(allNamed(a, "point:4").size(), 1u);
    EXPECT_EQ(allNamed(a, "point:16").size(), 1u);  // this week's minutes; last week gave none
    EXPECT_NE(named(a, "stayedLine")->text().find("Из 2 приступов"), std::string::npos);
    EXPECT_NE(named(a, "stayedShare"), nullptr);
    EXPECT_EQ(allNamed(a, "weekLabel").size(), 12u);  // every third week's Monday, under each of three charts
}

TEST(Plan, WrittenFromTheDiaryAndCardsShownBackAndExportedWithTheDiary) {
    App a;
    writeFile(diaryFile(a), kWide +
                                "10.03.2026 08:00,,,,медленный выдох вернёт ясность,6,,12,дрожь,"
                                "\"дыхательное упражнение, ушёл/ушла\",\r\n");
    writeFile(a.cardFile(), testing_app::saved({2}));
    a.open("page3-6");
    tapNamed(a, "card:План на будущее");
    a.h->wait(400);
    ASSERT_EQ(a.current(), "page3-6-5");
    EXPECT_NE(named(a, "emptyNotice"), nullptr);
    EXPECT_NE(named(a, "emergency")->text().find("112"), std::string::npos);
    tapNamed(a, "button:Изменить план");
    a.h->wait(400);
    ASSERT_EQ(a.current(), "page3-6-5-1");
    // From the diary: its sensation among the early signs; what was done (not the leaving) and
    // the thought that helped; the saved card.
    tapNamed(a, "choice:дрожь");
    tapNamed(a, "choice:дыхательное упражнение");
    tapNamed(a, "choice:медленный выдох вернёт ясность");
    tapNamed(a, "choice:карточка «Сердце не выдержит и остановится»");
    EXPECT_EQ(named(a, "choice:ушёл/ушла"), nullptr);
    tapNamed(a, "choice:записаться к специалисту");
    tapNamed(a, "choice:близкий человек");
    tapNamed(a, "button:Сохранить");
    a.h->wait(400);
    ASSERT_EQ(a.current(), "page3-6-5");
    const std::string want =
        "План на будущее\r\n\r\nМои ранние признаки\r\nдрожь\r\n\r\nЧто мне помогает больше всего\r\n"
        "дыхательное упражнение, медленный выдох вернёт ясность, карточка «Сердце не выдержит и остановится»\r\n"
        "\r\nЕсли приступы вернутся\r\nзаписаться к специалисту\r\n\r\nКому я позвоню\r\nблизкий человек\r\n";
    EXPECT_EQ(fileText(a.data + "/plan.txt"), want);
    EXPECT_EQ(named(a, "part:3")->text(), "близкий человек");
    // Lines of the file that are under no heading of ours stay.
    writeFile(a.data + "/plan.txt", "моя заметка\r\n" + want);
    a.open("page3-6-5-1");
    tapNamed(a, "button:Сохранить");
    a.h->wait(400);
    const std::string noted = "План на будущее\r\nмоя заметка\r\n" + want.substr(strlen("План на будущее\r\n"));
    EXPECT_EQ(fileText(a.data + "/plan.txt"), noted);
    // The diary's export takes it along.
    a.open("page3-4-1");
    tapNamed(a, "button:Экспорт");
    ASSERT_TRUE(a.r().system().alertOpen());
    EXPECT_NE(a.r().system().openAlert()["message"].get<std::string>().find("rovnodukh-plan.txt"),
              std::string::npos);
    EXPECT_EQ(fileText(a.data + "/rovnodukh-plan.txt"), noted);
}
