// "Мой дневник": the user's own entries, newest first, with a button to add one and one to
// export the whole diary as a table. Each entry can be deleted after a confirmation.
#include <memory>

#include "../app/app.h"
#include "../app/diary.h"
#include "../app/practice.h"

namespace app {

namespace {

const char* const kParent = "page3-4";
const char* const kTitle = "Мой дневник";
const char* const kEmptyNotice =
    "Записей пока нет. Нажмите «Новая запись», когда захотите описать приступ: дату и время "
    "приложение поставит само.";
float noticeSize() { return sizeNormal1; }
float noticeWrap() { return 0.85f * Ws(); }

struct DiaryList {
    diary::Book book;
    plat::ScrollView* list = nullptr;
};
DiaryList g;

void fillList();

std::string strengthText(int s) { return s >= 0 ? "сила " + std::to_string(s) + " из 10" : "сила не указана"; }

std::string bodyText(const diary::Entry& e) {
    std::string out;
    const std::string* cols[] = {&e.situation, &e.thoughts, &e.emotions, &e.replacement};
    for (int k = 0; k < 4; ++k) {
        if (cols[k]->empty()) continue;
        if (!out.empty()) out += "\n";
        out += std::string(diary::kColumns[k + 1]) + ": " + *cols[k];
    }
    return out.empty() ? "Без подробностей" : out;
}

void deleteRecord(size_t index) {
    if (index >= g.book.records.size() || !g.book.records[index].entry) return;
    const diary::Record shown = g.book.records[index];
    diary::Book after;
    std::string err;
    // Another window may have saved or deleted entries since this list was read: the file is
    // read again under its lock and the entry removed where it stands now (if still there).
    if (!diary::update(
            [&](diary::Book& b) {
                const long at = diary::find(b, shown);
                if (at < 0) return false;
                b.records.erase(b.records.begin() + at);
                return true;
            },
            &after, &err)) {
        plat::rt().alert("Запись не удалена",
                         "Не удалось записать файл дневника, запись осталась на месте.\n" + err, {"OK"}, nullptr);
        return;
    }
    g.book = std::move(after);
    fillList();
}

void askDelete(size_t index) {
    const diary::Entry& e = *g.book.records[index].entry;
    plat::rt().alert("Удалить запись?",
                     "Запись от " + e.when + " будет удалена из дневника, вернуть её будет нельзя.",
                     {"Удалить", "Отмена"}, [index](int button) {
                         if (button == 1) deleteRecord(index);
                     });
}

// One entry's card: its date and strength, the filled columns, and "Удалить". Returns its
// height.
float addCard(size_t index, float top) {
    const diary::Entry& e = *g.book.records[index].entry;
    const float w = Ws(), cx = w / 2, pad = 0.05f * w;
    Object* when = plat::newText(nullptr, e.when + " · " + strengthText(e.strength), pad + 0.045f * w, top + pad,
                                 fonts::black, sizeNormal4, 0, plat::Align::Left);
    when->anchorX = 0;
    when->anchorY = 0;
    when->fill = colors::base;
    when->name = "entryWhen";
    Object* body = plat::newText(nullptr, bodyText(e), pad + 0.045f * w, when->y + when->height + 0.02f * w,
                                 fonts::light, sizeNormal4, 0.82f * w, plat::Align::Left);
    body->anchorX = 0;
    body->anchorY = 0;
    body->fill = colors::base;
    body->name = "entryBody";
    const float buttonH = 1.8f * sizeNormal1;
    const float cardH = (body->y + body->height - top) + 0.04f * w + buttonH + pad;
    Object* card = plat::newRoundedRect(nullptr, cx, top + cardH / 2, w / 1.1f, cardH, 0.04f * w);
    card->fill = colors::light;
    card->name = "entryCard";
    g.list->insert(plat::own(card));
    g.list->insert(plat::own(when));
    g.list->insert(plat::own(body));

    plat::ShapeButtonOptions o;
    o.shape = plat::Shape::RoundedRect;
    o.width = 0.3f * w;
    o.height = buttonH;
    o.cornerRadius = buttonH / 4;
    o.fillDefault = colors::green;
    o.fillOver = {colors::green.r * 0.85f, colors::green.g * 0.85f, colors::green.b * 0.85f, 1};
    o.label = "Удалить";
    o.fontSize = sizeNormal4;
    o.labelDefault = colors::darkLabel;
    o.labelOver = {colors::darkLabel.r, colors::darkLabel.g, colors::darkLabel.b, 0.5f};
    o.onRelease = [index](const plat::TouchEvent&) {
        playClick();
        askDelete(index);
        return true;
    };
    Group* del = plat::newShapeButton(g.list->content(), o);
    del->x = cx + w / 2.2f - pad - o.width / 2;
    del->y = top + cardH - pad - buttonH / 2;
    del->name = "button:Удалить";
    return cardH;
}

void fillList() {
    Group* c = g.list->content();
    while (!c->children.empty()) plat::removeObject(c->children.back().get());
    const float w = Ws();
    if (g.book.entries() == 0) {
        const std::string notice = g.book.state == diary::Book::State::Unreadable
                                       ? "Файл дневника сейчас не читается, и приложение его не трогает, чтобы "
                                         "не потерять записи.\n" +
                                             g.book.error
                                       : kEmptyNotice;
        Object* t = plat::newText(nullptr, notice, w / 2, 0.05f * w, fonts::light, noticeSize(), noticeWrap(),
                                  plat::Align::Center);
        t->anchorY = 0;
        t->fill = {1, 1, 1, 1};
        t->name = "emptyNotice";
        g.list->insert(plat::own(t));
    }
    float y = 0;
    for (size_t k = g.book.records.size(); k-- > 0;) {
        if (!g.book.records[k].entry) continue;
        y += addCard(k, y) + 0.04f * w;
    }
    g.list->scrollTo(0, std::min(std::max(g.list->scrollY(), g.list->minScrollY()), g.list->maxScrollY()));
}

// A second part of the export's message, when there is one.
std::string besides(const std::string& more) { return more.empty() ? more : "\n\n" + more; }

void exportDiary() {
    playClick();
    auto& r = plat::rt();
    g.book = diary::load();
    if (g.book.state == diary::Book::State::Unreadable) {
        r.alert("Файл не сохранён", "Файл дневника сейчас не читается.\n" + g.book.error, {"OK"}, nullptr);
        fillList();
        return;
    }
    if (g.book.entries() == 0) {
        // The exposure practice goes out on its own then.
        const std::string practice = practice::hasExport() ? practice::exportBesideDiary() : "";
        r.alert("Экспорт", practice.empty() ? "В дневнике пока нет записей, сохранять нечего." : practice,
                {"OK"}, nullptr);
        fillList();
        return;
    }
    std::string where, err;
    if (!r.exportFile(diary::kExportFile, "text/csv", diary::exportText(g.book), &where, &err)) {
        r.alert("Файл не сохранён", "Не удалось сохранить дневник.\n" + err, {"OK"}, nullptr);
        return;
    }
    r.alert("Дневник сохранён",
            (where.empty() ? std::string("Файл ") + diary::kExportFile + " готов." : "Файл сохранён:\n" + where) +
                "\nЕго можно открыть в любой программе для таблиц и отправить своему психологу." +
                besides(practice::exportBesideDiary()),
            {"OK"}, nullptr);
}

Group* topButton(Group* view, const std::string& label, const Color& fill, const Color& text, float cx,
                 float top, plat::ButtonAction act) {
    plat::ShapeButtonOptions o;
    o.shape = plat::Shape::RoundedRect;
    o.width = 0.43f * W();
    o.height = 1.9f * sizeNormal1;
    o.cornerRadius = o.height / 4;
    o.fillDefault = fill;
    o.fillOver = {fill.r, fill.g, fill.b, 0.5f};
    o.label = label;
    o.fontSize = sizeNormal1;
    o.labelDefault = text;
    o.labelOver = {text.r, text.g, text.b, 0.5f};
    o.onRelease = std::move(act);
    Group* b = plat::newShapeButton(view, o);
    b->x = cx;
    b->y = top + o.height / 2;
    b->name = "button:" + label;
    return b;
}

void create(plat::Scene& sc) {
    g = DiaryList{};
    g.book = diary::load();
    Group* view = sc.view;
    const float w = W(), hs = Hs();
    buildFrame(view);
    standardBar(view, kTitle, colors::section3, backTo(kParent, 250));

    const float top = barBottom() + 0.02f * hs;
    Group* add = topButton(view, "Новая запись", colors::green, colors::darkLabel, 0.27f * w, top,
                           [](const plat::TouchEvent&) { return show("page3-4-2"); });
    topButton(view, "Экспорт", colors::section3dark, {1, 1, 1, 1}, 0.73f * w, top, [](const plat::TouchEvent&) {
        exportDiary();
        return true;
    });

    plat::ScrollViewOptions so;
    so.left = (w - Ws()) / 2;
    so.top = add->y + 0.95f * sizeNormal1 + 0.02f * hs;
    so.width = Ws();
    so.height = T() + hs - so.top;
    so.scrollWidth = Ws();
    so.topPadding = 20;
    so.bottomPadding = 120;
    so.horizontalScrollDisabled = true;
    g.list = plat::newScrollView(view, so);
    g.list->name = "diaryList";
    fillList();
    g.list->scrollTo(0, g.list->minScrollY());
}

// At each visit, before the screen is built.
void visit() { plat::setTheme(myapp.theme); }

ScreenNeeds needs() {
    ScreenNeeds n = standardBarNeeds(kTitle);
    n.texts.push_back({fonts::black, sizeNormal4});  // an entry's date
    n.texts.push_back({fonts::light, sizeNormal4});  // its text
    n.texts.push_back({fonts::light, noticeSize()});
    // As it opens on an empty diary; a full one lists short lines.
    n.blocks = {{kEmptyNotice, fonts::light, noticeSize(), noticeWrap()}};
    return n;
}

ScreenRegistrar reg({.id = "page3-4-1", .parent = kParent, .visit = visit, .create = create, .needs = needs});

}  // namespace
}  // namespace app
