// "Мои карточки": the answers of the saved cards, one entry per card in a scrolling list, each
// with "Удалить". Every deletion is written to the file at once, and one that could not be
// written stays on screen, so the screen matches the file; leaving writes nothing.
#include <algorithm>
#include <cmath>
#include <memory>

#include "../app/app.h"
#include "../content/content.h"
#include "../platform/files.h"

namespace app {
namespace {

const char* const kParent = "menu4-1";
const char* const kTitle = "Мои карточки";
const char* const kDelete = "Удалить";
const char* const kFears = "Мои страхи";

struct Entry {
    Object* card = nullptr;
    Object* answer = nullptr;
    Group* button = nullptr;
    int number = 0;   // the card this entry shows: a delete removes that one, whatever the file holds now
    float pitch = 0;  // from its top to the next entry's
};

struct MyCards {
    plat::ScrollView* list = nullptr;
    std::vector<Entry> entries;
    bool told = false;  // the user has been told of a file failure in this visit
};
MyCards g;

// W here is the safe area's width; consecutive slots are W + 210 apart, more where a long
// answer at a large text size needs a taller card.
float slotPitch() { return Ws() + 210; }
float buttonOffset() { return Ws() / 1.05f + 120; }

bool listed(int k) { return size_t(k) < parcedData.size() && parcedData[size_t(k)] == 1; }

void hideEntry(Entry& e) {
    for (Object* o : {e.card, e.answer, static_cast<Object*>(e.button)}) o->isVisible = false;
}

void moveUp(Entry& e, float by) {
    for (Object* o : {e.card, e.answer, static_cast<Object*>(e.button)}) o->y -= by;
}

bool onDelete(Group* button) {
    if (!button->isVisible) return true;
    int card = 0;
    for (const Entry& e : g.entries)
        if (e.button == button) card = e.number;
    if (card == 0) return true;
    plat::FileError st;
    if (!updateCardFlags({{card, 0}}, parcedData, &st)) {
        tellCardFileFailure(false, st, g.told);
        return true;
    }
    const float gone = button->y;
    float pitch = slotPitch();
    for (const Entry& e : g.entries)
        if (e.button == button) pitch = e.pitch;
    for (Entry& e : g.entries) {
        if (!e.button->isVisible) continue;
        if (e.button == button)
            hideEntry(e);
        else if (e.button->y > gone)
            moveUp(e, pitch);
    }
    // A shorter list must not stay scrolled past its new end.
    g.list->scrollTo(0, std::min(g.list->scrollY(), g.list->maxScrollY()));
    return true;
}

// Adds the entry of `card` with its top at `top`; returns the next entry's top.
float addEntry(int card, float top) {
    const float w = Ws(), cx = w / 2;
    Entry e;
    e.number = card;
    std::unique_ptr<Object> answer(plat::newText(nullptr, content::copingCards[size_t(card - 1)].answer, cx,
                                                 top + 0.05f * w, fonts::light, sizeNormal1, w / 1.2f,
                                                 plat::Align::Left));
    // The card grows by what the answer needs beyond its usual room above the button.
    const float buttonTop = buttonOffset() - H() / 20;
    const float grow = std::max(0.f, 0.05f * w + answer->layout().height + 0.02f * w - buttonTop);
    e.pitch = slotPitch() + grow;
    const float cardH = w / 1.05f + 230 + grow;
    e.card = plat::newRoundedRect(nullptr, cx, top + cardH / 2, w / 1.1f, cardH, 0.04f * w);
    e.card->fill = colors::light;
    e.card->stroke = {0.6f, 0.6f, 0.6f, 1};
    e.card->strokeWidth = 2;
    e.card->name = "entryCard";
    g.list->insert(plat::own(e.card));

    e.answer = answer.get();
    e.answer->anchorY = 0;
    e.answer->fill = colors::base;
    e.answer->name = "entryAnswer";
    g.list->insert(std::move(answer));

    // The handler needs the button it belongs to, which exists only once it is made.
    auto self = std::make_shared<Group*>(nullptr);
    PairAction del;
    del.onRelease = [self](const plat::TouchEvent&) { return onDelete(*self); };
    e.button = greenButton(g.list->content(), kDelete, cx, top + buttonOffset() + grow, del);
    *self = e.button;
    // The paired buttons' H/10, unless that would reach past the card's bottom edge, 110
    // below the button's centre (screens taller than 2200); the card's border stays in view.
    if (Object* shape = plat::buttonShape(e.button))
        shape->height = std::min(shape->height, 2 * (110.0f - e.card->strokeWidth));
    g.entries.push_back(e);
    return top + e.pitch;
}

void create(plat::Scene& sc) {
    g = MyCards{};
    plat::FileError st;
    readCardFlags(parcedData, &st);

    Group* view = sc.view;
    const float w = Ws(), hs = Hs();
    buildFrame(view);
    standardBar(view, kTitle, colors::section4, backTo(kParent, 250));

    Group* fears = roundedButton(view, kFears, colors::section3, barBottom() + 0.02f * hs, 0.6f * Ws(),
                                 [](const plat::TouchEvent&) { return show("page3-3"); });

    // The list fills the rest of the safe area, so that its last entry can be scrolled fully
    // into view on any screen.
    plat::ScrollViewOptions so;
    so.left = (W() - w) / 2;
    so.top = fears->y + 0.95f * sizeNormal1 + 0.01f * hs;
    so.width = w;
    so.height = T() + hs - so.top;
    so.scrollWidth = w;
    so.topPadding = 40;
    so.bottomPadding = 220;
    so.horizontalScrollDisabled = true;
    g.list = plat::newScrollView(view, so);
    g.list->name = "cardList";

    if (!enterTextText01) enterTextText01 = kNoCardsNotice;
    // A file that is there but unreadable may hold cards: no "nothing saved", and no list.
    Object* notice = plat::newText(nullptr, st.failed() ? kCardsUnreadNotice : *enterTextText01, w / 2, 0.1f * w,
                                   fonts::light, sizeNormal1, 0.9f * w, plat::Align::Center);
    notice->anchorY = 0;
    notice->fill = {1, 1, 1, 1};
    notice->name = "emptyNotice";
    g.list->insert(plat::own(notice));

    float top = 0;
    for (int k = 1; k <= 29 && !st.failed(); ++k)
        if (listed(k)) top = addEntry(k, top);
    g.list->scrollTo(0, g.list->minScrollY());
    if (st.failed()) tellCardFileFailure(true, st, g.told);
}

// At each visit, before the screen is built.
void visit() { plat::setTheme(myapp.theme); }

ScreenNeeds needs() {
    ScreenNeeds n = standardBarNeeds(kTitle);
    // Any saved card's answer, the notice in place of none, the buttons.
    std::vector<std::string> texts{kNoCardsNotice, kCardsUnreadNotice, kDelete, kFears};
    for (const auto& c : content::copingCards) texts.emplace_back(c.answer);
    n.texts.push_back({fonts::light, sizeNormal1, lettersOf(texts)});
    n.texts.push_back({fonts::light, pairedLabelSize(), lettersOf({kDelete, kFears})});
    return n;
}

ScreenRegistrar reg({.id = "page4-2", .parent = kParent, .visit = visit, .create = create, .needs = needs});

}  // namespace
}  // namespace app
