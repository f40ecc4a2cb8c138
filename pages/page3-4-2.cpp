// A new diary entry, quick to fill in with shaking hands: the date and time are filled in, the
// strength is one tap, each column offers answers to tap, and free text can be typed where the
// device has a keyboard. Any column may stay empty. The entry stays a draft until it is saved,
// so leaving by the back key loses nothing.
#include <algorithm>

#include "../app/app.h"
#include "../app/diary.h"

namespace app {
namespace {

const char* const kParent = "page3-4-1";
const char* const kTitle = "Новая запись";

struct Editor {
    plat::ScrollView* scroll = nullptr;
    int typing = 0;         // the column being typed into, 1..4, or 0
    bool separate = false;  // the next typed text starts a new item of the column
};
Editor g;

void rebuild();

std::string& column(diary::Entry& e, int k) {
    switch (k) {
        case 1: return e.situation;
        case 2: return e.thoughts;
        case 3: return e.emotions;
        default: return e.replacement;
    }
}

// A column's text is its items joined by ", ": the answers tapped and the words typed. An
// answer may hold a comma itself, so it is found as a whole between separators.
size_t findItem(const std::string& s, const std::string& item) {
    for (size_t p = s.find(item); p != std::string::npos; p = s.find(item, p + 1)) {
        const bool starts = p == 0 || s.compare(p - 2, 2, ", ") == 0;
        const size_t end = p + item.size();
        const bool ends = end == s.size() || s.compare(end, 2, ", ") == 0;
        if (starts && ends) return p;
    }
    return std::string::npos;
}

void toggleChoice(int k, const std::string& phrase) {
    std::string& col = column(*diary::draft, k);
    const size_t p = findItem(col, phrase);
    if (p == std::string::npos) {
        col += (col.empty() ? "" : ", ") + phrase;
    } else {
        // The answer and one separator beside it.
        const size_t end = p + phrase.size();
        if (end < col.size())
            col.erase(p, phrase.size() + 2);
        else
            col.erase(p >= 2 ? p - 2 : p);
    }
    g.separate = !col.empty();
    rebuild();
}

// Removes the last character (a whole UTF-8 sequence) and any separator left dangling.
void eraseLast(std::string& s) {
    if (s.empty()) return;
    size_t i = s.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    s.erase(i);
}

void stopTyping() {
    g.typing = 0;
    plat::rt().stopTextInput();
}

void onEdit(const plat::TextEdit& e) {
    if (!diary::draft || g.typing == 0) return;
    std::string& col = column(*diary::draft, g.typing);
    if (e.done) {
        stopTyping();
    } else if (e.erase) {
        eraseLast(col);
        g.separate = false;
    } else {
        // Line breaks would only split the table's rows in a spreadsheet's eyes; a blank does.
        std::string in = e.insert;
        std::replace(in.begin(), in.end(), '\n', ' ');
        std::replace(in.begin(), in.end(), '\r', ' ');
        if (g.separate && !col.empty()) col += ", ";
        g.separate = false;
        col += in;
    }
    rebuild();
}

void startTyping(int k) {
    g.typing = k;
    g.separate = !column(*diary::draft, k).empty();
    plat::rt().startTextInput(onEdit);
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
              float wrap = 0) {
    Object* t = plat::newText(nullptr, text, x, y, font, size, wrap, plat::Align::Left);
    t->anchorX = 0;
    t->anchorY = 0;
    t->fill = {1, 1, 1, 1};
    g.scroll->insert(plat::own(t));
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

float strengthRow(float y) {
    const float w = Ws(), d = 0.12f * w, gap = (0.9f * w - 6 * d) / 5;
    const int chosen = diary::draft->strength;
    for (int v = 0; v <= 10; ++v) {
        const int row = v < 6 ? 0 : 1, col = v < 6 ? v : v - 6;
        // The second row of five sits centred under the first row of six.
        const float x0 = 0.05f * w + d / 2 + (row ? (d + gap) / 2 : 0);
        chip(std::to_string(v), x0 + float(col) * (d + gap), y + d / 2 + float(row) * (d + gap / 2), d, d,
             v == chosen,
             [v](const plat::TouchEvent&) {
                 diary::draft->strength = diary::draft->strength == v ? -1 : v;
                 rebuild();
                 return true;
             })
            ->name = "strength:" + std::to_string(v);
    }
    return y + 2 * d + gap / 2;
}

float choicesFlow(int k, float y) {
    const float w = Ws(), h = 1.9f * sizeNormal4, gap = 0.02f * w, right = 0.95f * w;
    const std::string& value = column(*diary::draft, k);
    float x = 0.05f * w;
    for (const char* c : diary::choices(k)) {
        const float cw = plat::rt().fonts().measure(fonts::light, sizeNormal4, c) + 1.6f * sizeNormal4;
        if (x + cw > right && x > 0.05f * w) {
            x = 0.05f * w;
            y += h + gap;
        }
        const bool on = findItem(value, c) != std::string::npos;
        const std::string phrase = c;
        chip(c, x + cw / 2, y + h / 2, cw, h, on, [k, phrase](const plat::TouchEvent&) {
            toggleChoice(k, phrase);
            return true;
        });
        x += cw + gap;
    }
    return y + h;
}

// The column's text in a light field; a tap there types into it where typing is possible.
float field(int k, float y) {
    const float w = Ws(), pad = 0.03f * w;
    const std::string& value = column(*diary::draft, k);
    const bool canType = plat::rt().textInputAvailable();
    const bool typing = g.typing == k;
    std::string shown = value;
    Color ink = colors::base;
    if (typing) {
        shown += "|";
    } else if (value.empty()) {
        static const char* const own[] = {"", "Своя ситуация", "Свои мысли", "Свои эмоции",
                                          "Своя заменяющая мысль"};
        shown = canType ? std::string(own[k]) + ": нажмите, чтобы написать" : "Выберите ответы выше";
        ink = {0.55f, 0.6f, 0.63f, 1};
    }
    Object* t = plat::newText(nullptr, shown, 0.05f * w + pad, y + pad, fonts::light, sizeNormal4,
                              0.9f * w - 2 * pad, plat::Align::Left);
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
    g.scroll->insert(plat::own(box));
    g.scroll->insert(plat::own(t));
    return y + fh;
}

void rebuild() {
    if (!g.scroll || !diary::draft) return;
    const float keep = g.scroll->scrollY();
    Group* c = g.scroll->content();
    while (!c->children.empty()) plat::removeObject(c->children.back().get());
    const float w = Ws(), x = 0.05f * w, gapS = 0.02f * Hs(), gapL = 0.04f * Hs();
    float y = 0;
    y += label("Дата и время: " + diary::draft->when, x, y, sizeNormal4)->height + gapL;
    y += label("Сила приступа, от 0 до 10", x, y, sizeNormal1)->height + gapS;
    y = strengthRow(y) + gapL;
    for (int k = 1; k <= 4; ++k) {
        y += label(diary::kColumns[k], x, y, sizeNormal1)->height + gapS;
        y = choicesFlow(k, y) + gapS;
        y = field(k, y) + gapL;
    }
    g.scroll->scrollTo(
        0, std::clamp(keep, g.scroll->minScrollY(), std::max(g.scroll->minScrollY(), g.scroll->maxScrollY())));
}

void save() {
    stopTyping();
    std::string err;
    if (!diary::update(
            [](diary::Book& b) {
                b.records.push_back({diary::draft, "", 0});
                return true;
            },
            nullptr, &err)) {
        plat::rt().alert("Запись не сохранена",
                         "Не удалось записать файл дневника. Запись осталась в черновике, попробуйте еще раз "
                         "позже.\n" +
                             err,
                         {"OK"}, nullptr);
        rebuild();
        return;
    }
    diary::draft.reset();
    show(kParent);
}

void discard() {
    stopTyping();
    plat::rt().alert("Не сохранять запись?", "Всё, что Вы отметили и написали в этой записи, будет стёрто.",
                     {"Не сохранять", "Продолжить запись"}, [](int button) {
                         if (button != 1) return;
                         diary::draft.reset();
                         show(kParent);
                     });
}

void create(plat::Scene& sc) {
    g = Editor{};
    if (!diary::draft) diary::draft = diary::Entry{diary::nowText()};
    Group* view = sc.view;
    const float w = W(), h = H();
    buildFrame(view);

    PairedButtons pair = pairedButtons(view, "Сохранить", "Отмена",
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

    standardBar(view, kTitle, colors::section3, backTo(kParent, 250));
}

void hide(plat::Scene&) {
    g.typing = 0;
    plat::rt().stopTextInput();
}

void destroy(plat::Scene&) { g = Editor{}; }

ScreenNeeds needs() {
    ScreenNeeds n = standardBarNeeds(kTitle);
    n.texts.push_back({fonts::light, sizeNormal4});  // labels and fields
    n.texts.push_back({fonts::light, sizeNormal1});  // the buttons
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
