// A diary entry, quick to fill in with shaking hands: the date and time are filled in, the
// moment the attack began is moved by steps, the strength and the duration are one tap, each
// column offers answers to tap, and free text can be typed where the device has a keyboard. Any
// column may stay empty. The entry stays a draft until it is saved, so leaving by the back key
// loses nothing, and the draft is kept in its own file at every committed field and when the app
// ends, so that closing the window loses nothing either. A saved entry opens here to be changed.
#include <algorithm>

#include "../app/app.h"
#include "../app/diary.h"
#include "../platform/backend.h"
#include "../platform/input.h"
#include "../platform/services.h"
#include "../platform/text_layout.h"

namespace app {
namespace {

const char* const kParent = "page3-4-1";
const char* const kTitle = "Новая запись";

struct Editor {
    plat::ScrollView* scroll = nullptr;
    int typing = 0;         // the column being typed into (see diary::text), or 0
    bool separate = false;  // the next typed text starts a new item of the column
    int full = 0;           // the column that reached its length limit, or 0
};
Editor g;
// The field typed into when the screen is built again at another size: typing goes on there,
// in the same item of its column.
int g_typingKept = 0;
bool g_separateKept = false;

// The columns in the order the editor asks for them: what happened before what it meant.
constexpr int kOrder[diary::kTextColumns] = {1, 5, 2, 3, 6, 4, 7};

void rebuild();

std::string& column(diary::Entry& e, int k) { return diary::text(e, k); }

const char* const kEntryFrom = "Запись от ";
const char* const kBegan = "Начало приступа: ";
const char* const kStrength = "Сила приступа, от 0 до 10";
const char* const kDuration = "Сколько длился приступ";
const char* const kSave = "Сохранить";
const char* const kCancel = "Отмена";
// What an empty field says.
const char* const kChoose = "Выберите ответы выше";
const char* const kOwn[] = {"",
                            "Своя ситуация",
                            "Свои мысли",
                            "Свои эмоции",
                            "Своя заменяющая мысль",
                            "Свои ощущения",
                            "Что ещё Вы сделали",
                            "Своими словами"};
std::string prompt(int k, bool canType) {
    return canType ? std::string(kOwn[k]) + ": нажмите, чтобы написать" : kChoose;
}

struct Step {
    const char* label;
    int minutes;
};
const Step kSteps[] = {{"−1 день", -1440}, {"−1 час", -60}, {"−10 мин", -10},
                       {"+10 мин", 10},    {"+1 час", 60},  {"+1 день", 1440}};
std::vector<std::string> stepLabels() {
    std::vector<std::string> labels;
    for (auto& s : kSteps) labels.push_back(s.label);
    return labels;
}
std::vector<std::string> durationLabels() {
    std::vector<std::string> labels;
    for (int m : diary::durations()) labels.push_back(std::to_string(m) + " мин");
    return labels;
}
std::vector<std::string> strengthLabels() {
    std::vector<std::string> labels;
    for (int v = 0; v <= 10; ++v) labels.push_back(std::to_string(v));
    return labels;
}
// The wraps of the labels and of the fields' texts.
float labelWrap(float x) { return 0.95f * Ws() - x; }
float fieldPad() { return 0.03f * Ws(); }
float fieldWrap() { return 0.9f * Ws() - 2 * fieldPad(); }

const char* heading(int k) {
    switch (k) {
        case 5: return "Ощущения в теле";
        case 6: return "Что Вы сделали";
        case 7: return "Что произошло на самом деле?";
        default: return diary::kColumns[k];
    }
}

// The draft reaches its file each time a field is committed; a failure is logged and the entry
// stays in memory (saving it tells the user if the disk refuses).
void commit() { diary::keepDraft(); }

void toggleChoice(int k, const std::string& phrase) {
    std::string& col = column(*diary::draft, k);
    if (!diary::toggleItem(col, phrase, diary::kMaxField)) {
        g.full = k;
        rebuild();
        return;
    }
    if (g.full == k) g.full = 0;
    g.separate = !col.empty();
    commit();
    rebuild();
}

// Removes the last character (a whole UTF-8 sequence) and any separator left dangling.
void eraseLast(std::string& s) {
    if (s.empty()) return;
    size_t i = s.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    s.erase(i);
}

// The first `n` characters of a UTF-8 text.
std::string firstChars(const std::string& s, size_t n) {
    size_t i = 0;
    for (size_t seen = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && seen++ == n) break;
    return s.substr(0, i);
}

void stopTyping() {
    if (g.typing) commit();
    g.typing = 0;
    plat::rt().input().stopTextInput();
}

void onEdit(const plat::TextEdit& e) {
    if (!diary::draft || g.typing == 0) return;
    std::string& col = column(*diary::draft, g.typing);
    if (e.done) {
        stopTyping();
    } else if (e.erase) {
        eraseLast(col);
        g.separate = false;
        if (g.full == g.typing) g.full = 0;
    } else {
        // Line breaks would only split the table's rows in a spreadsheet's eyes; a blank does.
        std::string in = e.insert;
        std::replace(in.begin(), in.end(), '\n', ' ');
        std::replace(in.begin(), in.end(), '\r', ' ');
        const std::string sep = g.separate && !col.empty() ? ", " : "";
        const size_t room = diary::kMaxField -
                            std::min(diary::kMaxField, diary::charsIn(col) + diary::charsIn(sep));
        if (diary::charsIn(in) > room) {
            in = firstChars(in, room);
            g.full = g.typing;
        }
        if (!in.empty()) {
            col += sep + in;
            g.separate = false;
        }
    }
    rebuild();
}

void startTyping(int k) {
    g.typing = k;
    g.separate = !column(*diary::draft, k).empty();
    plat::rt().input().startTextInput(onEdit);
    rebuild();
    // A phone's keyboard covers the lower half of the screen: the field moves up, with the
    // last answers of its column still in view above it.
    const std::string name = "fieldBox:" + std::to_string(k);
    for (auto& c : g.scroll->content()->children) {
        if (c->name != name) continue;
        const float top = c->y - c->height / 2 - 0.12f * H();
        g.scroll->scrollTo(
            0, std::clamp(top, g.scroll->minScrollY(), std::max(g.scroll->minScrollY(), g.scroll->maxScrollY())));
    }
}

Object* label(const std::string& text, float x, float y, float size, const char* font = fonts::light,
              float wrap = 0, const Color& ink = {1, 1, 1, 1}) {
    // Within the screen's width at any text size.
    if (wrap <= 0) wrap = labelWrap(x);
    Object* t = plat::newText(nullptr, text, x, y, font, size, wrap, plat::Align::Left);
    t->anchorX = 0;
    t->anchorY = 0;
    t->fill = ink;
    // Into the content as it is: the scroll bar is fitted once, when the whole form is built.
    g.scroll->content()->insert(plat::own(t));
    return t;
}

// A round, rounded or pill button in the scrolled content; `on` draws it chosen.
Group* chip(const std::string& text, float cx, float cy, float width, float height, bool on,
            plat::ButtonAction act) {
    plat::ShapeButtonOptions o = chipOptions(text, width, height, on, sizeNormal4);
    o.onRelease = std::move(act);
    Group* b = plat::newShapeButton(g.scroll->content(), o);
    b->x = cx;
    b->y = cy;
    b->name = "choice:" + text;
    return b;
}

// Pills that flow in lines from the left edge; returns the y under them. A pill longer than
// the line (a large text size) wraps its label and grows taller.
float flow(const std::vector<std::string>& items, float y, const std::function<bool(size_t)>& on,
           const std::function<void(size_t)>& tap, const std::string& prefix = "") {
    const float w = Ws(), size = drawn(sizeNormal4), h = 1.9f * size, pad = 1.6f * size, gap = 0.02f * w;
    const float x0 = 0.05f * w, right = 0.95f * w;
    float x = x0, rowH = h;
    for (size_t i = 0; i < items.size(); ++i) {
        const float natural = plat::rt().fonts().measure(fonts::light, size, items[i]) + pad;
        const float cw = std::min(natural, right - x0);
        float ch = h;
        if (natural - pad > cw) {  // the button wraps its label at 0.92 of its width
            const plat::TextLayout L = plat::layoutText(items[i], fonts::light, sizeNormal4, 0.92f * cw);
            ch = std::max(h, L.height + h - L.lineHeight);
        }
        if (x + cw > right && x > x0) {
            x = x0;
            y += rowH + gap;
            rowH = h;
        }
        rowH = std::max(rowH, ch);
        Group* b = chip(items[i], x + cw / 2, y + ch / 2, cw, ch, on(i), [tap, i](const plat::TouchEvent&) {
            tap(i);
            return true;
        });
        if (ch > h) plat::buttonShape(b)->cornerRadius = h / 2;  // a taller pill keeps its ends
        if (!prefix.empty()) b->name = prefix + items[i];
        x += cw + gap;
    }
    return y + rowH;
}

float strengthRow(float y) {
    const float w = Ws(), d = 0.12f * w, gap = (0.9f * w - 6 * d) / 5;
    const int chosen = diary::draft->strength;
    const std::vector<std::string> labels = strengthLabels();
    for (int v = 0; v <= 10; ++v) {
        const int row = v < 6 ? 0 : 1, col = v < 6 ? v : v - 6;
        // The second row of five sits centred under the first row of six.
        const float x0 = 0.05f * w + d / 2 + (row ? (d + gap) / 2 : 0);
        chip(labels[size_t(v)], x0 + float(col) * (d + gap), y + d / 2 + float(row) * (d + gap / 2), d, d,
             v == chosen,
             [v](const plat::TouchEvent&) {
                 diary::draft->strength = diary::draft->strength == v ? -1 : v;
                 commit();
                 rebuild();
                 return true;
             })
            ->name = "strength:" + std::to_string(v);
    }
    return y + 2 * d + gap / 2;
}

// The moment the attack began, moved in steps; never after the moment the entry was begun.
float startRow(float y) {
    return flow(
        stepLabels(), y, [](size_t) { return false; },
        [](size_t i) {
            diary::Entry& e = *diary::draft;
            const long long latest = diary::minutesOf(e.when);
            long long at = diary::minutesOf(e.began());
            if (at < 0) at = latest;
            if (at < 0) return;
            at = std::min(at + kSteps[i].minutes, latest);
            e.started = diary::textOfMinutes(at);
            commit();
            rebuild();
        },
        "start:");
}

float durationRow(float y) {
    return flow(
        durationLabels(), y, [](size_t i) { return diary::draft->minutes == diary::durations()[i]; },
        [](size_t i) {
            const int m = diary::durations()[i];
            diary::draft->minutes = diary::draft->minutes == m ? -1 : m;
            commit();
            rebuild();
        },
        "minutes:");
}

float choicesFlow(int k, float y) {
    const std::string& value = column(*diary::draft, k);
    std::vector<std::string> items(diary::choices(k).begin(), diary::choices(k).end());
    // Each answer's tap holds its column only, not a copy of all the column's answers.
    return flow(
        items, y, [&](size_t i) { return diary::findItem(value, items[i]) != std::string::npos; },
        [k](size_t i) { toggleChoice(k, diary::choices(k)[i]); });
}

// The column's text in a light field; a tap there types into it where typing is possible.
float field(int k, float y) {
    const float w = Ws(), pad = fieldPad();
    const std::string& value = column(*diary::draft, k);
    const bool canType = plat::rt().system().hasTextInput();
    const bool typing = g.typing == k;
    std::string shown = value;
    Color ink = colors::base;
    if (typing) {
        shown += "|";
    } else if (value.empty()) {
        shown = prompt(k, canType);
        ink = {0.55f, 0.6f, 0.63f, 1};
    }
    Object* t = plat::newText(nullptr, shown, 0.05f * w + pad, y + pad, fonts::light, sizeNormal4, fieldWrap(),
                              plat::Align::Left);
    t->anchorX = 0;
    t->anchorY = 0;
    t->fill = ink;
    t->name = "field:" + std::to_string(k);
    const float fh = std::max(t->height, 2 * t->layout().lineHeight) + 2 * pad;
    Object* box = plat::newRoundedRect(nullptr, w / 2, y + fh / 2, 0.9f * w, fh, 0.02f * w);
    box->fill = colors::light;
    box->stroke = typing ? colors::pinkRed : Color{0, 0, 0, 0};
    box->strokeWidth = typing ? 4 : 0;
    box->name = "fieldBox:" + std::to_string(k);
    if (canType)
        box->onTap = [k](const plat::TapEvent&) {
            if (g.typing == k)
                stopTyping(), rebuild();
            else
                startTyping(k);
            return true;
        };
    g.scroll->content()->insert(plat::own(box));
    g.scroll->content()->insert(plat::own(t));
    y += fh;
    if (g.full == k) {
        Object* note = label("В одном поле помещается до " + std::to_string(diary::kMaxField) +
                                 " знаков, и это поле уже заполнено. Продолжите мысль в другом поле.",
                             0.05f * w, y + 0.01f * Hs(), sizeNormal4, fonts::light, 0.9f * w);
        note->name = "fieldFull";
        y = note->y + note->height;
    }
    return y;
}

void rebuild() {
    if (!g.scroll || !diary::draft) return;
    const float keep = g.scroll->scrollY();
    Group* c = g.scroll->content();
    while (!c->children.empty()) plat::removeObject(c->children.back().get());
    const float w = Ws(), x = 0.05f * w, gapS = 0.02f * Hs(), gapL = 0.04f * Hs();
    const diary::Entry& e = *diary::draft;
    float y = 0;
    y += label(kEntryFrom + e.when, x, y, sizeNormal4)->height + gapS;
    y += label(kBegan + e.began(), x, y, sizeNormal1)->height + gapS;
    y = startRow(y) + gapL;
    y += label(kStrength, x, y, sizeNormal1)->height + gapS;
    y = strengthRow(y) + gapL;
    y += label(kDuration, x, y, sizeNormal1)->height + gapS;
    y = durationRow(y) + gapL;
    for (int k : kOrder) {
        y += label(heading(k), x, y, sizeNormal1)->height + gapS;
        y = choicesFlow(k, y) + gapS;
        y = field(k, y) + gapL;
    }
    g.scroll->scrollTo(
        0, std::clamp(keep, g.scroll->minScrollY(), std::max(g.scroll->minScrollY(), g.scroll->maxScrollY())));
}

void finish() {
    diary::draft.reset();
    diary::editing = diary::Record{};
    diary::keepDraft();  // the file is emptied: nothing is offered back any more
    show(kParent);
}

void save() {
    stopTyping();
    std::string err;
    const diary::Record was = diary::editing;
    if (!diary::update(
            [&was](diary::Book& b) {
                const long at = diary::find(b, was);
                if (at >= 0) {
                    // Written afresh with every column; its place in the file is kept.
                    b.records[size_t(at)] = diary::Record{diary::draft, "", 0, true};
                } else {
                    // A new entry, or one deleted in another window meanwhile: kept all the same.
                    b.records.push_back({diary::draft, "", 0, true});
                }
                return true;
            },
            nullptr, &err)) {
        plat::rt().system().alert(
            "Запись не сохранена",
            "Не удалось записать файл дневника. Запись осталась в черновике, попробуйте ещё раз "
            "позже.",
            {"Понятно"}, nullptr);
        rebuild();
        return;
    }
    finish();
}

void discard() {
    stopTyping();
    const bool editing = !diary::editing.raw.empty();
    plat::rt().system().alert(editing ? "Не сохранять изменения?" : "Не сохранять запись?",
                              editing ? "Запись в дневнике останется такой, какой была."
                                      : "Всё, что Вы отметили и написали в этой записи, будет стёрто.",
                              {"Не сохранять", editing ? "Продолжить правку" : "Продолжить запись"},
                              [](int button) {
                                  if (button == 1) finish();
                              });
}

// A draft kept by an earlier run is offered back before a new one is begun.
void offerStored() {
    diary::Record was;
    auto stored = diary::storedDraft(&was);
    if (!stored) return;
    plat::rt().system().alert(
        "Продолжить запись?",
        "Осталась незаконченная запись от " + stored->when + ". Её можно продолжить или начать новую.",
        {"Продолжить", "Начать новую"}, [stored, was](int button) {
            if (button == 1) {
                diary::draft = stored;
                diary::editing = was;
            } else if (button == 2) {
                diary::keepDraft();  // the new entry's draft replaces the old one
            }
            rebuild();
        });
}

void create(plat::Scene& sc) {
    g = Editor{};
    const bool fresh = !diary::draft;
    if (fresh) diary::draft = diary::Entry{diary::nowText()};
    Group* view = sc.view;
    const float w = W(), h = H();
    buildFrame(view);

    PairedButtons pair = pairedButtons(view, kSave, kCancel,
                                       PairAction{nullptr,
                                                  [](const plat::TouchEvent&) {
                                                      save();
                                                      return true;
                                                  }},
                                       PairAction{nullptr, [](const plat::TouchEvent&) {
                                                      discard();
                                                      return true;
                                                  }});
    // Within reach of the thumb, at the foot of the safe area.
    const float by = T() + Hs() - h / 20 - 0.02f * h;
    pair.left->y = pair.right->y = by;

    plat::ScrollViewOptions so;
    so.left = (w - Ws()) / 2;
    so.top = barBottom();
    so.width = Ws();
    so.height = by - h / 20 - 0.015f * h - so.top;
    so.scrollWidth = Ws();
    so.topPadding = 0.03f * h;
    so.bottomPadding = 0.05f * h;
    so.horizontalScrollDisabled = true;
    g.scroll = plat::newScrollView(view, so);
    g.scroll->name = "entryScroll";
    rebuild();
    g.scroll->scrollTo(0, g.scroll->minScrollY());

    standardBar(view, diary::editing.raw.empty() ? kTitle : "Изменить запись", colors::section3,
                backTo(kParent, 250));
    if (fresh && diary::editing.raw.empty()) offerStored();
    if (layingOut() && g_typingKept)
        afterLayout([k = g_typingKept, separate = g_separateKept] {
            startTyping(k);
            g.separate = separate;
        });
    g_typingKept = 0;
}

void hide(plat::Scene&) {
    g_typingKept = layingOut() ? g.typing : 0;
    g_separateKept = g.separate;
    g.typing = 0;
    plat::rt().input().stopTextInput();
    if (diary::draft) commit();
}

void destroy(plat::Scene&) { g = Editor{}; }

ScreenNeeds needs() {
    ScreenNeeds n = standardBarNeeds(kTitle);
    // Its many short texts are measured as it is built: the same measures ahead, the pills'
    // labels whole (as the flow measures them), the labels and fields at their wraps.
    const bool canType = plat::rt().system().hasTextInput();
    const std::string when = diary::draft ? diary::draft->when : diary::nowText();
    const std::string began = diary::draft ? diary::draft->began() : when;
    std::vector<std::string> small{kEntryFrom + when}, large{kBegan + began, kStrength, kDuration}, pills, fields;
    for (const auto& list : {stepLabels(), strengthLabels(), durationLabels()})
        pills.insert(pills.end(), list.begin(), list.end());
    for (int k : kOrder) {
        large.emplace_back(heading(k));
        for (const char* c : diary::choices(k)) pills.emplace_back(c);
        fields.push_back(prompt(k, canType));
    }
    n.texts.push_back(
        {fonts::light, sizeNormal4, lettersOf({lettersOf(small), lettersOf(pills), lettersOf(fields)})});
    n.texts.push_back({fonts::light, sizeNormal1, lettersOf({lettersOf(large), kSave, kCancel})});
    const float x = 0.05f * Ws();
    // Lines of a block without a wrap are measured whole, as a pill's label is.
    for (const auto& some : {blocksOf(small, fonts::light, sizeNormal4, labelWrap(x), 12),
                             blocksOf(large, fonts::light, sizeNormal1, labelWrap(x), 12),
                             blocksOf(fields, fonts::light, sizeNormal4, fieldWrap(), 12),
                             blocksOf({kSave, kCancel}, fonts::light, pairedLabelSize(), 0, 12),
                             blocksOf(pills, fonts::light, sizeNormal4, 0, 12)})
        n.blocks.insert(n.blocks.end(), some.begin(), some.end());
    return n;
}

ScreenRegistrar reg({.id = "page3-4-2",
                     .parent = kParent,
                     .visit = [] { plat::setTheme(myapp.theme); },
                     .create = create,
                     .hide = hide,
                     .destroy = destroy,
                     .needs = needs});

}  // namespace
}  // namespace app
