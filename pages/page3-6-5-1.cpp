// Writing the plan for the future: each part offers answers to tap (what helped is taken from
// the user's own diary and saved cards) and takes words typed where the device has a keyboard.
// «Сохранить» writes plan.txt; leaving without it keeps the file as it was.
#include "../app/plan.h"
#include "../platform/services.h"
#include "practice_ui.h"

namespace app {
namespace {

namespace ui = practice_ui;

// Edits the plan in memory and writes it to its file only on save. create fills the shared g from
// the stored plan, the diary and the card flags, and rebuild lays the page out from g. A tap on a
// chip changes g.plan or starts typing, then calls rebuild, so the page is drawn anew and not
// patched. Typed words wait in g.typed until stopTyping joins them to their part, which is why
// save, «Отмена» and the chips call it first.
const char* const kParent = "page3-6-5";
const char* const kTitle = "Мой план";
const char* const kSave = "Сохранить";
constexpr size_t kMaxPart = 2000;  // characters, as a diary field

const char* const kAsks[plan::kParts] = {
    "По каким первым признакам Вы замечаете, что тревога растёт?",
    "Что помогло Вам больше всего? Здесь то, что Вы отмечали в дневнике, и Ваши карточки.",
    "Что Вы сделаете, если приступы станут чаще?",
    "Кому Вы позвоните, если станет тяжело? Имя и номер можно написать своими словами.",
};

struct Editor {
    plat::ScrollView* page = nullptr;
    plan::Plan plan;
    // Set in create when the stored plan could not be read; save then refuses to write, so that
    // file is not replaced.
    bool unreadable = false;
    std::array<std::vector<std::string>, plan::kParts> choices;
    int typing = -1;  // the part being typed into
    std::string typed;
};
Editor g;

void rebuild();

// Joins the typed words to their part: «прогулка» and «чай» become «прогулка, чай». The separator
// counts towards kMaxPart, so a part of 1994 characters still takes four more (1994 + 6 = 2000),
// but not five. With no part being typed into, nothing is joined.
void stopTyping() {
    if (g.typing >= 0 && !g.typed.empty()) {
        std::string& part = g.plan.parts[size_t(g.typing)];
        const std::string add = (part.empty() ? "" : ", ") + g.typed;
        if (diary::charsIn(part) + diary::charsIn(add) <= kMaxPart) part += add;
    }
    g.typing = -1;
    g.typed.clear();
    ui::stopTyping();
}

void save() {
    stopTyping();
    if (g.unreadable) {
        plat::rt().system().alert("План не сохранён",
                                  "Файл плана сейчас не читается, и приложение его не трогает.", {"Понятно"},
                                  nullptr);
        return;
    }
    std::string err;
    // On failure the page stays open with g.plan as it is, so another tap on the button tries
    // again.
    if (!plan::save(g.plan, &err)) {
        plat::rt().system().alert("План не сохранён", "Не удалось записать файл плана. Попробуйте ещё раз позже.",
                                  {"Понятно"}, nullptr);
        return;
    }
    ui::go(kParent);
}

// Each ui helper takes the y to draw at and returns where the next block goes, so the order of
// calls is the order on the page. g.page must exist first.
void rebuild() {
    const float keep = ui::clear(g.page);
    plat::ScrollView* s = g.page;
    const float gap = 0.02f * Hs();
    const bool canType = plat::rt().system().hasTextInput();
    float y = 0;
    for (int k = 0; k < plan::kParts; ++k) {
        y = ui::heading(s, plan::title(k), y) + gap;
        y = ui::paragraph(s, kAsks[k], y) + gap;
        // A copy, because the extra chip is added to it: put into g.choices, it would come up once
        // more after each rebuild.
        std::vector<std::string> offered = g.choices[size_t(k)];
        if (canType) offered.emplace_back("написать своё");
        y = ui::chips(
                s, offered, y,
                [k](const std::string& c) {
                    return c == "написать своё" ? g.typing == k
                                                : diary::findItem(g.plan.parts[size_t(k)], c) != std::string::npos;
                },
                [k](const std::string& c) {
                    const bool own = c == "написать своё";
                    // Words typed so far go into their own part before g.typing changes or an item
                    // is toggled.
                    stopTyping();
                    if (own) {
                        g.typing = k;
                        // 8000 has room for 2000 characters of four UTF-8 bytes each; the limit in
                        // characters is kept by stopTyping.
                        ui::typeInto(
                            &g.typed, 4 * kMaxPart, [] { rebuild(); },
                            [] {
                                stopTyping();
                                rebuild();
                            });
                    } else {
                        diary::toggleItem(g.plan.parts[size_t(k)], c, kMaxPart);
                    }
                    rebuild();
                }) +
            gap;
        // A copy again: the unfinished words and the «|» after them are for show and must not get
        // into g.plan.
        std::string shown = g.plan.parts[size_t(k)];
        if (g.typing == k) shown += (shown.empty() ? "" : ", ") + g.typed + "|";
        y = ui::paragraph(s, shown.empty() ? "Пока пусто." : shown, y, sizeNormal4, fonts::light,
                          shown.empty() ? Color{1, 1, 1, 0.6f} : colors::light, "part:" + std::to_string(k)) +
            0.045f * Hs();
    }
    ui::restore(s, keep);
}

void create(plat::Scene& sc) {
    g = Editor{};
    const plan::Stored stored = plan::load();
    g.plan = stored.plan;
    g.unreadable = stored.state == plan::Stored::State::Unreadable;
    const diary::Book diary = diary::load();
    std::vector<int> cards;
    readCardFlags(cards);
    for (int k = 0; k < plan::kParts; ++k) g.choices[size_t(k)] = plan::choices(k, diary, cards);
    Group* view = sc.view;
    buildFrame(view);
    const float bottom = ui::footer(view, {{kSave,
                                            [](const plat::TouchEvent&) {
                                                save();
                                                return true;
                                            }},
                                           {"Отмена", [](const plat::TouchEvent&) {
                                                stopTyping();
                                                return ui::go(kParent);
                                            }}});
    g.page = ui::page(view, "planEditor", bottom);
    rebuild();
    g.page->scrollTo(0, g.page->minScrollY());
    standardBar(view, kTitle, colors::section3, backTo(kParent, 250));
}

void hide(plat::Scene&) {
    g.typing = -1;
    ui::stopTyping();
}

ScreenNeeds needs() {
    ScreenNeeds n = standardBarNeeds(kTitle);
    n.texts.push_back({fonts::light, sizeNormal4});  // the answers are the user's own words
    std::vector<std::string> titles;
    titles.reserve(plan::kParts);
    for (int k = 0; k < plan::kParts; ++k) titles.emplace_back(plan::title(k));
    n.texts.push_back({fonts::black, sizeNormal1, lettersOf(titles)});
    n.texts.push_back({fonts::light, sizeNormal1, lettersOf({kSave})});
    return n;
}

// destroy resets g, so g.page does not go on pointing at a discarded page.
ScreenRegistrar reg({.id = "page3-6-5-1",
                     .parent = kParent,
                     .visit = [] { plat::setTheme(myapp.theme); },
                     .create = create,
                     .hide = hide,
                     .destroy = [](plat::Scene&) { g = Editor{}; },
                     .needs = needs});

}  // namespace
}  // namespace app
