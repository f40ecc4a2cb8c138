// "Мой дневник": the user's own entries, newest first, with a button to add one and one to
// export the whole diary as a table. Each entry can be opened to be changed, and deleted after
// a confirmation. Lines of the file that could not be read are told of at the list's end.
#include <algorithm>
#include <cmath>
#include <memory>

#include "../app/app.h"
#include "../app/diary.h"
#include "../app/plan.h"
#include "../app/practice.h"
#include "../platform/files.h"
#include "../platform/services.h"
#include "../platform/text_layout.h"
#include "../platform/timers.h"

namespace app {

namespace {

const char* const kParent = "page3-4";
const char* const kTitle = "Мой дневник";
const char* const kEmptyNotice =
    "Записей пока нет. Нажмите «Новая запись», когда захотите описать приступ: дату и время "
    "приложение поставит само.";
float noticeSize() { return sizeNormal1; }
float noticeWrap() { return 0.85f * Ws(); }

// The list builds only the cards near the viewport, and reuses them as it scrolls: a diary of
// years opens as fast as one of a week. A long file is read a slice at a time: its newest
// entries first, the rest in the idle moments after.
constexpr int kTailLines = 60;             // about three screens of the newest entries
constexpr size_t kSliceBytes = 256 << 10;  // one slice of the rest: a few milliseconds
constexpr size_t kPreviewChars = 300;      // of one field on a card; the editor shows it all

// One reusable card: the date line, the filled columns, «Изменить» and «Удалить».
struct Slot {
    Group* group = nullptr;
    Object *card = nullptr, *when = nullptr, *body = nullptr;
    Group *edit = nullptr, *del = nullptr;
    long item = -1;  // the entry it shows (an index into items), or -1 when free
};

struct DiaryList {
    std::string text;  // the file while it is being read
    std::unique_ptr<diary::Reader> reader;
    diary::Book book;            // the records read so far: the tail's until the reader is done
    bool whole = false;          // book holds the whole file
    size_t unread = 0;           // about how many entries are not read yet
    std::vector<size_t> items;   // records that are entries, newest first
    std::vector<float> heights;  // each item's card, measured once built, estimated before
    std::vector<float> tops;     // each item's top; one more: the end of the last
    std::vector<bool> exact;     // heights[k] was measured on a built card
    std::vector<std::unique_ptr<Slot>> slots;
    plat::ScrollView* list = nullptr;
    Object* notice = nullptr;   // an empty or unreadable diary
    Object* damaged = nullptr;  // the line that tells of damaged lines
    float charWidth = 0, lineHeight = 0, baseHeight = 0;
    int timer = 0;
    bool placing = false;
};
DiaryList g;

void fillList();
void place();
void computeTops();

std::string strengthText(int s) { return s >= 0 ? "сила " + std::to_string(s) + " из 10" : "сила не указана"; }

std::string preview(const std::string& v) {
    size_t i = 0, n = 0;
    for (; i < v.size(); ++i)
        if ((static_cast<unsigned char>(v[i]) & 0xC0) != 0x80 && n++ == kPreviewChars) break;
    return i < v.size() ? v.substr(0, i) + "…" : v;
}

std::string headText(const diary::Entry& e) {
    std::string out = e.began() + " · " + strengthText(e.strength);
    if (e.minutes >= 0) out += " · " + std::to_string(e.minutes) + " мин";
    return out;
}

std::string bodyText(const diary::Entry& e) {
    static const int order[] = {1, 5, 2, 3, 6, 4, 7};
    std::string out;
    for (int k : order) {
        const std::string& v = diary::text(e, k);
        if (v.empty()) continue;
        if (!out.empty()) out += "\n";
        out += std::string(diary::textTitle(k)) + ": " + preview(v);
    }
    return out.empty() ? "Без подробностей" : out;
}

const diary::Record& recordOf(size_t item) { return g.book.records[g.items[item]]; }

// Reads the rest of a long file one slice at a time; the list grows as it does.
void readSlice() {
    g.timer = 0;
    if (!g.reader) return;
    if (!g.reader->more(kSliceBytes)) {
        g.timer = plat::rt().timers().performWithDelay(1, readSlice);
        return;
    }
    const size_t tailEntries = g.items.size();
    std::vector<float> heights(g.heights);
    std::vector<bool> exact(g.exact);
    g.book = g.reader->take();
    g.reader.reset();
    g.text = std::string();
    g.whole = true;
    g.unread = 0;
    fillList();
    // The tail's cards stay as they were measured: they are the newest, first in the list.
    for (size_t k = 0; k < tailEntries && k < g.heights.size(); ++k) {
        g.heights[k] = heights[k];
        g.exact[k] = exact[k];
    }
    computeTops();
    place();
}

void deleteRecord(size_t item) {
    if (item >= g.items.size()) return;
    const diary::Record shown = recordOf(item);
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
        plat::rt().system().alert("Запись не удалена",
                                  "Не удалось записать файл дневника, запись осталась на месте.", {"Понятно"},
                                  nullptr);
        return;
    }
    if (g.timer) plat::rt().timers().cancel(g.timer);
    g.timer = 0;
    g.reader.reset();
    g.book = std::move(after);
    g.whole = true;
    g.unread = 0;
    fillList();
}

void askDelete(size_t item) {
    const diary::Entry& e = *recordOf(item).entry;
    plat::rt().system().alert("Удалить запись?",
                              "Запись от " + e.when + " будет удалена из дневника, вернуть её будет нельзя.",
                              {"Удалить", "Отмена"}, [item](int button) {
                                  if (button == 1) deleteRecord(item);
                              });
}

void editRecord(size_t item) {
    if (diary::draft) {
        // One draft at a time: the one begun earlier is finished or given up first.
        plat::rt().system().alert("Есть незаконченная запись",
                                  "Сначала сохраните или отмените запись, которую Вы уже начали.",
                                  {"Открыть её"}, [](int) { show("page3-4-2"); });
        return;
    }
    diary::editing = recordOf(item);
    diary::draft = diary::editing.entry;
    show("page3-4-2");
}

Group* cardButton(Group* parent, const std::string& label, const Color& fill, const Color& ink,
                  const std::function<void(Slot*)>& act, Slot* slot) {
    const float w = Ws(), buttonH = 1.8f * sizeNormal1;
    plat::ShapeButtonOptions o;
    o.shape = plat::Shape::RoundedRect;
    o.width = 0.3f * w;
    o.height = buttonH;
    o.cornerRadius = buttonH / 4;
    o.fillDefault = fill;
    o.fillOver = {fill.r * 0.85f, fill.g * 0.85f, fill.b * 0.85f, 1};
    o.label = label;
    o.fontSize = sizeNormal4;
    o.labelDefault = ink;
    o.labelOver = {ink.r, ink.g, ink.b, 0.5f};
    o.onRelease = [act, slot](const plat::TouchEvent&) {
        if (slot->item < 0) return true;
        playClick();
        act(slot);
        return true;
    };
    Group* b = plat::newShapeButton(parent, o);
    b->name = "button:" + label;
    return b;
}

Slot* newSlot() {
    auto s = std::make_unique<Slot>();
    Slot* slot = s.get();
    const float w = Ws(), pad = 0.05f * w;
    slot->group = plat::newGroup(g.list->content());
    slot->group->name = "entry";
    slot->card = plat::newRoundedRect(slot->group, w / 2, 0, w / 1.1f, 10, 0.04f * w);
    slot->card->fill = colors::light;
    slot->card->name = "entryCard";
    slot->when = plat::newText(slot->group, "", pad + 0.045f * w, pad, fonts::black, sizeNormal4, 0,
                               plat::Align::Left);
    slot->when->anchorX = 0;
    slot->when->anchorY = 0;
    slot->when->fill = colors::base;
    slot->when->name = "entryWhen";
    slot->body = plat::newText(slot->group, "", pad + 0.045f * w, 0, fonts::light, sizeNormal4, 0.82f * w,
                               plat::Align::Left);
    slot->body->anchorX = 0;
    slot->body->anchorY = 0;
    slot->body->fill = colors::base;
    slot->body->name = "entryBody";
    slot->edit = cardButton(
        slot->group, "Изменить", colors::section3dark, {1, 1, 1, 1},
        [](Slot* s) { editRecord(size_t(s->item)); }, slot);
    slot->del = cardButton(
        slot->group, "Удалить", colors::green, colors::darkLabel, [](Slot* s) { askDelete(size_t(s->item)); }, slot);
    g.slots.push_back(std::move(s));
    return slot;
}

// Fills a card with an entry and lays it out; returns its height.
float fillSlot(Slot* s, size_t item) {
    const diary::Entry& e = *recordOf(item).entry;
    const float w = Ws(), pad = 0.05f * w, buttonH = 1.8f * sizeNormal1;
    s->item = long(item);
    s->group->isVisible = true;
    s->when->setText(headText(e));
    s->body->setText(bodyText(e));
    s->body->y = s->when->y + s->when->height + 0.02f * w;
    const float cardH = s->body->y + s->body->height + 0.04f * w + buttonH + pad;
    s->card->height = cardH;
    s->card->y = cardH / 2;
    s->del->x = w / 2 + w / 2.2f - pad - 0.15f * w;
    s->edit->x = s->del->x - 0.3f * w - 0.03f * w;
    s->del->y = s->edit->y = cardH - pad - buttonH / 2;
    return cardH;
}

// A card's height before it is built, from the length of its text.
float estimate(size_t item) {
    const diary::Entry& e = *recordOf(item).entry;
    const std::string body = bodyText(e);
    const float wrap = 0.82f * Ws();
    float lines = 0;
    size_t from = 0;
    for (;;) {
        const size_t nl = body.find('\n', from);
        const std::string_view piece(body.data() + from, (nl == std::string::npos ? body.size() : nl) - from);
        size_t chars = 0;
        for (unsigned char c : piece) chars += (c & 0xC0) != 0x80;
        lines += std::max(1.0f, std::ceil(float(chars) * g.charWidth / wrap));
        if (nl == std::string::npos) break;
        from = nl + 1;
    }
    return g.baseHeight + lines * g.lineHeight;
}

float gap() { return 0.04f * Ws(); }

void computeTops() {
    const float top0 = g.notice ? g.notice->y + g.notice->height + gap() : 0;
    g.tops.resize(g.items.size() + 1);
    float y = top0;
    for (size_t k = 0; k < g.items.size(); ++k) {
        g.tops[k] = y;
        y += g.heights[k] + gap();
    }
    g.tops[g.items.size()] = y;
    // What is not read yet takes the room its entries will take, so the bar and the end are right.
    float end = y + float(g.unread) * (g.baseHeight + 2 * g.lineHeight + gap());
    if (g.damaged) {
        g.damaged->y = end;
        end += g.damaged->height + gap();
    }
    g.list->setScrollHeight(end);
}

// Builds the cards that are near the viewport, reusing those that have left it.
void place() {
    if (!g.list || g.placing) return;
    g.placing = true;
    const float view = g.list->options().height, from = g.list->scrollY() - view, to = g.list->scrollY() + 2 * view;
    // The first and last item near the viewport.
    auto first = std::upper_bound(g.tops.begin(), g.tops.end() - 1, from) - g.tops.begin();
    if (first > 0) --first;
    size_t lo = size_t(first), hi = lo;
    while (hi < g.items.size() && g.tops[hi] < to) ++hi;
    for (auto& s : g.slots)
        if (s->item >= 0 && (size_t(s->item) < lo || size_t(s->item) >= hi)) {
            s->item = -1;
            s->group->isVisible = false;
        }
    bool moved = false;
    for (size_t k = lo; k < hi; ++k) {
        Slot* slot = nullptr;
        for (auto& s : g.slots)
            if (s->item == long(k)) slot = s.get();
        if (!slot) {
            for (auto& s : g.slots)
                if (s->item < 0 && !slot) slot = s.get();
            if (!slot) slot = newSlot();
            const float h = fillSlot(slot, k);
            if (!g.exact[k] || h != g.heights[k]) moved = moved || h != g.heights[k];
            g.heights[k] = h;
            g.exact[k] = true;
        }
    }
    if (moved) computeTops();
    for (auto& s : g.slots)
        if (s->item >= 0) s->group->y = g.tops[size_t(s->item)];
    // In the order they stand, top to bottom, as a reader (and a test) goes through them.
    auto& ch = g.list->content()->children;
    std::stable_sort(ch.begin(), ch.end(), [](const auto& a, const auto& b) { return a->y < b->y; });
    g.placing = false;
}

void fillList() {
    Group* c = g.list->content();
    while (!c->children.empty()) plat::removeObject(c->children.back().get());
    g.slots.clear();
    g.notice = g.damaged = nullptr;
    const float w = Ws();
    g.items.clear();
    for (size_t k = g.book.records.size(); k-- > 0;)
        if (g.book.records[k].entry) g.items.push_back(k);
    if (g.items.empty() && g.unread == 0) {
        const std::string notice = g.book.state == diary::Book::State::Unreadable
                                       ? "Файл дневника сейчас не читается, и приложение его не трогает, чтобы "
                                         "не потерять записи."
                                       : kEmptyNotice;
        g.notice = plat::newText(nullptr, notice, w / 2, 0.05f * w, fonts::light, noticeSize(), noticeWrap(),
                                 plat::Align::Center);
        g.notice->anchorY = 0;
        g.notice->fill = {1, 1, 1, 1};
        g.notice->name = "emptyNotice";
        g.list->insert(plat::own(g.notice));
    }
    const size_t bad = g.whole ? g.book.damaged() : 0;
    if (bad > 0) {
        const size_t n10 = bad % 10, n100 = bad % 100;
        const bool one = n10 == 1 && n100 != 11, few = n10 >= 2 && n10 <= 4 && (n100 < 12 || n100 > 14);
        const std::string n = std::to_string(bad);
        const std::string line = one   ? n + " запись не удалось прочитать; она сохранена в файле как есть."
                                 : few ? n + " записи не удалось прочитать; они сохранены в файле как есть."
                                       : n + " записей не удалось прочитать; они сохранены в файле как есть.";
        g.damaged = plat::newText(nullptr, line, w / 2, 0, fonts::light, sizeNormal4, 0.85f * w,
                                  plat::Align::Center);
        g.damaged->anchorY = 0;
        g.damaged->fill = {1, 1, 1, 0.85f};
        g.damaged->name = "damagedNotice";
        g.list->insert(plat::own(g.damaged));
    }
    g.heights.assign(g.items.size(), 0);
    g.exact.assign(g.items.size(), false);
    for (size_t k = 0; k < g.items.size(); ++k) g.heights[k] = estimate(k);
    computeTops();
    place();
    g.list->scrollTo(0, std::min(std::max(g.list->scrollY(), g.list->minScrollY()), g.list->maxScrollY()));
}

// A second part of the export's message, when there is one.
std::string besides(const std::string& more) { return more.empty() ? more : "\n\n" + more; }

void exportDiary() {
    playClick();
    auto& r = plat::rt();
    const diary::Book book = diary::load();
    if (book.state == diary::Book::State::Unreadable) {
        r.system().alert("Файл не сохранён",
                         "Файл дневника сейчас не читается, поэтому сохранить его копию нельзя.", {"Понятно"},
                         nullptr);
        return;
    }
    if (book.entries() == 0) {
        // The exposure practice goes out on its own then.
        const std::string practice = practice::hasExport() ? practice::exportBesideDiary() : "";
        r.system().alert("Экспорт", practice.empty() ? "В дневнике пока нет записей, сохранять нечего." : practice,
                         {"Понятно"}, nullptr);
        return;
    }
    std::string where, err;
    if (!r.exportFile(diary::kExportFile, "text/csv", diary::exportText(book), &where, &err)) {
        r.system().alert("Файл не сохранён",
                         "Не удалось сохранить копию дневника. Сам дневник в приложении не изменился.",
                         {"Понятно"}, nullptr);
        return;
    }
    r.system().alert(
        "Дневник сохранён",
        (where.empty() ? std::string("Файл ") + diary::kExportFile + " готов." : "Файл сохранён:\n" + where) +
            "\nЕго можно открыть в любой программе для таблиц и отправить своему психологу." +
            besides(practice::exportBesideDiary()) + besides(plan::exportBesideDiary()),
        {"Понятно"}, nullptr);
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
    // Its top stays under the bar when a large text size makes it taller.
    b->y = top + plat::buttonShape(b)->height / 2;
    b->name = "button:" + label;
    return b;
}

// Reads the file: a short one whole, a long one from its end (see readSlice).
void open() {
    auto& r = plat::rt();
    plat::FileError err;
    auto data = r.files().readFile(diary::kFile, &err, diary::kMaxBytes);
    if (!data) {
        g.whole = true;
        if (err.failed()) {
            r.trace().log("File error: " + err.message);
            g.book.state = diary::Book::State::Unreadable;
            g.book.error = err.message;
        }
        return;
    }
    g.text = std::move(*data);
    // A short file is read whole at once; a long one shows its tail first.
    g.reader = std::make_unique<diary::Reader>(g.text, g.text.size() > kSliceBytes ? kTailLines : 0);
    if (g.text.size() <= kSliceBytes && g.reader->more(kSliceBytes)) {
        g.book = g.reader->take();
        g.reader.reset();
        g.text = std::string();
        g.whole = true;
        return;
    }
    g.book.state = diary::Book::State::Read;
    g.book.records = g.reader->tail();
    size_t bytes = 0;
    for (auto& rec : g.book.records) bytes += rec.raw.size() + 2;
    g.unread = g.book.records.empty()
                   ? 0
                   : g.reader->unreadBytes() * g.book.records.size() / std::max<size_t>(bytes, 1);
    g.timer = r.timers().performWithDelay(1, readSlice);
}

void create(plat::Scene& sc) {
    if (g.timer) plat::rt().timers().cancel(g.timer);
    g = DiaryList{};
    Group* view = sc.view;
    const float w = W(), hs = Hs();
    buildFrame(view);
    standardBar(view, kTitle, colors::section3, backTo(kParent, 250));

    const float top = barBottom() + 0.02f * hs;
    Group* add = topButton(view, "Новая запись", colors::green, colors::darkLabel, 0.27f * w, top,
                           [](const plat::TouchEvent&) { return show("page3-4-2"); });
    Group* out = topButton(view, "Экспорт", colors::section3dark, {1, 1, 1, 1}, 0.73f * w, top,
                           [](const plat::TouchEvent&) {
                               exportDiary();
                               return true;
                           });

    plat::ScrollViewOptions so;
    so.left = (w - Ws()) / 2;
    so.top = top + std::max(plat::buttonShape(add)->height, plat::buttonShape(out)->height) + 0.02f * hs;
    so.width = Ws();
    so.height = T() + hs - so.top;
    so.scrollWidth = Ws();
    so.topPadding = 20;
    so.bottomPadding = 120;
    so.horizontalScrollDisabled = true;
    g.list = plat::newScrollView(view, so);
    g.list->name = "diaryList";
    // The measures a card's height is estimated from before it is built.
    const float pad = 0.05f * Ws();
    g.lineHeight = plat::layoutText("Ая", fonts::light, sizeNormal4, 0).lineHeight;
    g.charWidth = plat::rt().fonts().measure(fonts::light, drawn(sizeNormal4), "Ситуация: дома, в метро ") / 24.0f;
    g.baseHeight = pad + plat::layoutText("Ая", fonts::black, sizeNormal4, 0).height + 0.02f * Ws() +
                   0.04f * Ws() + 1.8f * sizeNormal1 + pad;
    g.list->onScroll = place;
    open();
    fillList();
    g.list->scrollTo(0, g.list->minScrollY());
}

// At each visit, before the screen is built.
void visit() { plat::setTheme(myapp.theme); }

void destroy(plat::Scene&) {
    if (g.timer) plat::rt().timers().cancel(g.timer);
    g = DiaryList{};
}

ScreenNeeds needs() {
    ScreenNeeds n = standardBarNeeds(kTitle);
    n.texts.push_back({fonts::black, sizeNormal4});  // an entry's date
    n.texts.push_back({fonts::light, sizeNormal4});  // its text
    n.texts.push_back({fonts::light, noticeSize()});
    // As it opens on an empty diary; a full one lists short lines.
    n.blocks = {{kEmptyNotice, fonts::light, noticeSize(), noticeWrap()}};
    return n;
}

ScreenRegistrar reg(
    {.id = "page3-4-1", .parent = kParent, .visit = visit, .create = create, .destroy = destroy, .needs = needs});

}  // namespace
}  // namespace app
