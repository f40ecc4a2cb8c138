// Every screen reads whole on every phone shape: scrolled to its end, each scrolling screen
// shows its last object in full; bar titles keep clear of the buttons; buttons look pressed
// as their screens say. Also the desktop's ways of scrolling (wheel, Page Up/Down, Home, End).
#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <SDL.h>

#include "fixture.h"
#include "frame_pixels.h"
#include "platform/access.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/services.h"

using testing_app::App;

namespace {

// "" is the fixture's default device; the last is a landscape screen, shown as a portrait column.
const char* const kDevices[] = {"", "720x1280", "1080x2340", "750x1334", "1125x2436", "2400x1080"};
// The user's three text sizes.
const float kTextScales[] = {1.0f, 1.25f, 1.5f};

std::unique_ptr<App> launch(const std::string& dev, float textScale = 1) {
    return std::make_unique<App>(dev.empty() ? "720x1280" : dev, 1, true, "", textScale);
}

std::string where(const char* dev, float scale, const std::string& id) {
    std::ostringstream s;
    s << (*dev ? dev : "default") << " text x" << scale << " " << id;
    return s.str();
}

plat::ScrollView* mainScroll(App& a) { return a.r().input().mainScrollView(); }

// The visible leaf of the scrolled content that reaches furthest down.
plat::Object* lastObject(plat::ScrollView* sv) {
    plat::Object* last = nullptr;
    float bottom = -1e9f;
    std::vector<plat::Object*> stack{sv->content()};
    while (!stack.empty()) {
        plat::Object* o = stack.back();
        stack.pop_back();
        if (!o->isVisible) continue;
        if (o->kind == plat::Kind::Group) {
            for (auto& c : static_cast<plat::Group*>(o)->children) stack.push_back(c.get());
            continue;
        }
        if (o->effectiveAlpha() <= 0) continue;
        plat::RectF b = o->screenBounds();
        if (b.y + b.h > bottom) {
            bottom = b.y + b.h;
            last = o;
        }
    }
    return last;
}

// Flings upwards until the content rests at its end.
void flingToEnd(App& a, plat::ScrollView* sv) {
    plat::Affine t = sv->worldTransform();
    const float top = t.apply(0, 0).y, bottom = std::min(a.H(), t.apply(0, sv->clipH).y);
    const float x = 0.1f * a.W(), y0 = top + 0.8f * (bottom - top), y1 = top + 0.2f * (bottom - top);
    for (int i = 0; i < 80 && sv->scrollY() < sv->maxScrollY() - 0.5f; ++i) {
        a.h->drag(x, y0, x, y1, 120);
        a.h->wait(2500);
    }
}

}  // namespace

TEST(EveryScreen, FlungToItsEndShowsItsLastObjectWhole) {
    const char* screens[] = {"page1-1", "page1-2", "page1-3", "page2-1", "page2-2-0",
                             "page3-4", "page4-1", "page4-2", "page5-1"};
    for (const char* dev : kDevices) {
        for (float scale : kTextScales) {
            auto app = launch(dev, scale);
            App& a = *app;
            // My cards at its longest: all 29 saved.
            testing_app::writeFile(a.cardFile(), std::string(29, '1'));
            for (const char* id : screens) {
                SCOPED_TRACE(where(dev, scale, id));
                a.open(id);
                // The vicious circle draws itself over a minute; read it once it is whole.
                if (std::string(id) == "page2-1") a.h->wait(120000);
                plat::ScrollView* sv = mainScroll(a);
                ASSERT_NE(sv, nullptr);
                flingToEnd(a, sv);
                EXPECT_NEAR(sv->scrollY(), sv->maxScrollY(), 0.5f);
                plat::Object* last = lastObject(sv);
                ASSERT_NE(last, nullptr);
                plat::RectF b = last->screenBounds();
                plat::Affine t = sv->worldTransform();
                const float viewTop = std::max(t.apply(0, 0).y, app::barBottom());
                const float viewBottom = std::min(t.apply(0, sv->clipH).y, a.H());
                EXPECT_LE(b.y + b.h, viewBottom + 0.5f) << last->name << " " << last->text();
                // A text's last line, or an object short enough to show whole above the room
                // that follows the content, lies below the bar too.
                float top = b.y;
                if (last->kind == plat::Kind::Text && !last->layout().lines.empty())
                    top = b.y + b.h - last->layout().lineHeight;
                else if (b.h > viewBottom - viewTop - sv->options().bottomPadding)
                    top = viewTop;
                EXPECT_GE(top, viewTop - 0.5f) << last->name;
                // Where the content cannot be moved sideways, it must fit the width as well.
                if (!sv->canScrollX()) {
                    EXPECT_GE(b.x, -0.5f) << last->name;
                    EXPECT_LE(b.x + b.w, a.W() + 0.5f) << last->name;
                }
            }
        }
    }
}

namespace {

// The nearest scroll view holding `o`, or null.
plat::ScrollView* scrollOf(plat::Object* o) {
    for (plat::Group* p = o->parent; p; p = p->parent)
        if (auto* sv = dynamic_cast<plat::ScrollView*>(p)) return sv;
    return nullptr;
}

// What a text's letters cover on the screen: its lines that hold letters, each line's letters
// about the text's size high in the middle of the line, not the whole box of its wrap width.
plat::RectF inkBounds(plat::Object* t) {
    const plat::TextLayout& L = t->layout();
    float widest = 0;
    int first = -1, last = -1;
    for (size_t i = 0; i < L.lines.size(); ++i) {
        if (L.lines[i].width <= 0) continue;
        widest = std::max(widest, L.lines[i].width);
        if (first < 0) first = int(i);
        last = int(i);
    }
    const float x0 = t->align() == plat::Align::Center ? (L.width - widest) / 2 : 0;
    const float lead = std::max(0.f, (L.lineHeight - t->drawnSize()) / 2);
    const float y0 = float(first) * L.lineHeight + lead, y1 = float(last + 1) * L.lineHeight - lead;
    plat::Affine m = t->worldTransform();
    plat::Point a = m.apply(x0, y0), b = m.apply(x0 + widest, y1);
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

float overlapOf(float a0, float a1, float b0, float b1) { return std::min(a1, b1) - std::max(a0, b0); }

struct Shown {
    plat::Object* text;
    plat::RectF ink;
    plat::ScrollView* scroll;
    std::string cutBy;  // the name of an opaque shape drawn over part of it
};

// The current screen's texts that show (or show once scrolled to), with their ink. A text
// hidden under an opaque shape drawn over it and moving with it (a card over the exercise, the
// list over its empty notice) does not show.
std::vector<Shown> shownTexts(App& a) {
    std::vector<Shown> out;
    const std::vector<plat::Object*> all = a.h->allObjects();
    auto inScreen = [&](plat::Object* o) { return a.h->sceneOf(o) == a.current() || a.r().system().alertOpen(); };
    for (size_t i = 0; i < all.size(); ++i) {
        plat::Object* o = all[i];
        if (o->kind != plat::Kind::Text || !o->visibleInTree() || o->effectiveAlpha() <= 0.02f || !inScreen(o))
            continue;
        bool letters = false;
        for (auto& l : o->layout().lines) letters = letters || l.width > 0;
        if (!letters) continue;
        Shown s{o, inkBounds(o), scrollOf(o)};
        bool covered = false;
        for (size_t k = i + 1; k < all.size() && !covered; ++k) {
            plat::Object* c = all[k];
            if ((c->kind != plat::Kind::Rect && c->kind != plat::Kind::RoundedRect) || !c->visibleInTree() ||
                c->effectiveAlpha() < 0.9f || scrollOf(c) != s.scroll || !inScreen(c))
                continue;
            plat::RectF b = c->screenBounds();
            covered = s.ink.x >= b.x && s.ink.y >= b.y && s.ink.x + s.ink.w <= b.x + b.w &&
                      s.ink.y + s.ink.h <= b.y + b.h;
            if (!covered && s.cutBy.empty() && overlapOf(s.ink.x, s.ink.x + s.ink.w, b.x, b.x + b.w) > 1 &&
                overlapOf(s.ink.y, s.ink.y + s.ink.h, b.y, b.y + b.h) > 1)
                s.cutBy = c->name.empty() ? "a shape" : c->name;
        }
        if (!covered) out.push_back(s);
    }
    return out;
}

// A text's first letters, for messages (cut at a letter's start).
std::string head(const std::string& s, size_t n = 40) {
    if (s.size() <= n) return s;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n) + "…";
}

// Whole, apart and reachable: what is wrong with the texts of the screen on show, as the user
// sees them (empty when nothing is).
std::vector<std::string> textProblems(App& a) {
    const float W = a.W(), H = a.H();
    std::vector<std::string> out;
    auto problem = [&](plat::Object* t, const std::string& why) {
        std::ostringstream m;
        m << "«" << head(t->text()) << "» " << why;
        out.push_back(m.str());
    };
    std::vector<Shown> texts = shownTexts(a);
    for (const Shown& s : texts) {
        plat::Object* t = s.text;
        if (!s.cutBy.empty()) problem(t, "is partly hidden under " + s.cutBy);
        if (t->layout().cutWords) problem(t, "has a word cut between its letters");
        // No word runs past the width the text wraps in.
        if (t->wrapWidth() > 0)
            for (auto& line : t->layout().lines)
                if (line.width > t->wrapWidth() + 0.5f)
                    problem(t, "has a line wider than its wrap: " + head(line.text));
        // Within the screen's width, or the area it scrolls in; up and down within the screen
        // or within what its area scrolls to.
        float left = 0, right = W, top = 0, bottom = H;
        float reachUp = 0, reachDown = 0;
        if (s.scroll) {
            plat::Affine m = s.scroll->worldTransform();
            plat::Point p0 = m.apply(0, 0), p1 = m.apply(s.scroll->clipW, s.scroll->clipH);
            top = std::max(0.f, p0.y), bottom = std::min(H, p1.y);
            if (!s.scroll->canScrollX())
                left = std::max(0.f, p0.x), right = std::min(W, p1.x);
            else
                left = -1e9f, right = 1e9f;
            reachDown = s.scroll->maxScrollY() - s.scroll->scrollY();
            reachUp = s.scroll->scrollY() - s.scroll->minScrollY();
        }
        std::ostringstream box;
        box << "at (" << int(s.ink.x) << "," << int(s.ink.y) << " " << int(s.ink.w) << "x" << int(s.ink.h) << ")";
        if (s.ink.x < left - 0.5f || s.ink.x + s.ink.w > right + 0.5f)
            problem(t, "runs off the side " + box.str());
        // A text taller than its area cannot show whole at once: its end must be reachable.
        if (s.ink.y + reachUp < top - 0.5f || s.ink.y + s.ink.h - reachDown > bottom + 0.5f)
            problem(t, "cannot be brought on screen " + box.str());
        // Not spilling out of the box it is drawn on (a button, a tile, a card): a shape of the
        // same group under the text's middle.
        const float cx = s.ink.x + s.ink.w / 2, cy = s.ink.y + s.ink.h / 2;
        for (auto& c : t->parent->children) {
            plat::Object* shape = c.get();
            if (shape == t || shape->kind == plat::Kind::Text || shape->kind == plat::Kind::Group ||
                shape->kind == plat::Kind::Image)  // pictures under texts are decoration
                continue;
            if (!shape->isVisible || shape->effectiveAlpha() <= 0.02f) continue;
            plat::RectF b = shape->screenBounds();
            if (b.w * b.h > 0.4f * W * H) continue;  // a background
            if (cx < b.x || cx > b.x + b.w || cy < b.y || cy > b.y + b.h) continue;
            const float slack = 0.5f;
            if (s.ink.x < b.x - slack || s.ink.x + s.ink.w > b.x + b.w + slack || s.ink.y < b.y - slack ||
                s.ink.y + s.ink.h > b.y + b.h + slack) {
                std::ostringstream m;
                m << "spills out of its " << (shape->name.empty() ? "box" : shape->name) << " (" << int(b.x)
                  << "," << int(b.y) << " " << int(b.w) << "x" << int(b.h) << ") " << box.str();
                problem(t, m.str());
            }
        }
    }
    // No two texts that move together cover each other.
    for (size_t i = 0; i < texts.size(); ++i)
        for (size_t j = i + 1; j < texts.size(); ++j) {
            const Shown &p = texts[i], &q = texts[j];
            if (p.scroll != q.scroll) continue;
            const float line = std::min(p.text->layout().lineHeight, q.text->layout().lineHeight);
            const float ox = overlapOf(p.ink.x, p.ink.x + p.ink.w, q.ink.x, q.ink.x + q.ink.w);
            const float oy = overlapOf(p.ink.y, p.ink.y + p.ink.h, q.ink.y, q.ink.y + q.ink.h);
            if (ox > 1 && oy > 0.25f * line) problem(p.text, "covers «" + head(q.text->text()) + "»");
        }
    return out;
}

std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (auto& x : v) s += "\n  " + x;
    return s;
}

}  // namespace

// Every screen at every shape and text size: each text shows whole (wrapped within its width,
// inside its button or card), on the screen or reachable by scrolling, and clear of the others.
TEST(EveryScreen, TextsAreWholeApartAndOnScreenAtEveryTextSize) {
    for (const char* dev : kDevices) {
        for (float scale : kTextScales) {
            auto app = launch(dev, scale);
            App& a = *app;
            testing_app::writeFile(a.cardFile(), std::string(29, '1'));
            for (auto& [id, screen] : app::screens()) {
                SCOPED_TRACE(where(dev, scale, id));
                a.open(id);
                if (a.r().system().alertOpen()) {
                    auto p = textProblems(a);
                    EXPECT_TRUE(p.empty()) << "its alert:" << joined(p);
                    a.r().system().answerAlert(0);
                    a.h->wait(400);
                }
                if (a.current() != id) continue;  // it led on by itself
                a.h->wait(id == "page2-1" ? 120000 : 2000);
                auto p = textProblems(a);
                EXPECT_TRUE(p.empty()) << joined(p);
            }
        }
    }
}

TEST(TextSize, AStepRebuildsTheScreenAtOnceAndIsKeptForTheNextRunUnlessTheCommandLineSaysOtherwise) {
    const std::string data = testing_app::newScratchDir("textsize");
    {
        App a("720x1280", 1, true, data);
        a.open("page1-1");
        ASSERT_NE(a.named("heading"), nullptr);
        EXPECT_FLOAT_EQ(a.named("heading")->drawnSize(), a.named("heading")->fontSize());
        const size_t mark = a.h->traceMark();
        EXPECT_TRUE(app::setTextSize(1.5f));
        // The same screen, built again at once without a fade, its texts at the new size.
        auto scenes = a.h->since(mark, "scene");
        ASSERT_EQ(scenes.size(), 1u);
        EXPECT_EQ(scenes[0]["id"], "page1-1");
        EXPECT_EQ(scenes[0]["effect"], "none");
        EXPECT_EQ(a.current(), "page1-1");
        ASSERT_NE(a.named("heading"), nullptr);
        EXPECT_FLOAT_EQ(a.named("heading")->drawnSize(), 1.5f * a.named("heading")->fontSize());
        EXPECT_FLOAT_EQ(app::textSizeSetting(), 1.5f);
        // Back goes where it went before.
        a.h->back();
        a.h->wait(400);
        EXPECT_EQ(a.current(), "menu1-1");
    }
    auto sloganScale = [](App& a) {
        plat::Object* slogan = a.h->findText("Побеждаем панику\nвместе!");
        return slogan ? slogan->drawnSize() / slogan->fontSize() : 0.f;
    };
    {
        App b("720x1280", 1, true, data);
        EXPECT_FLOAT_EQ(sloganScale(b), 1.5f);
    }
    {
        App c("720x1280", 1, true, data, 1.0f);  // --text-size 1
        EXPECT_FLOAT_EQ(sloganScale(c), 1.0f);
    }
    // The system's wish (the browser's font size) gives the step it reaches while the user has
    // chosen none; a stored choice holds over it, the command line over both.
    std::filesystem::remove(data + "/" + app::kSettingsFile);
    {
        App e("720x1280", 1, true, data, std::nullopt, 1.6f);
        EXPECT_FLOAT_EQ(sloganScale(e), 1.5f);
    }
    testing_app::writeFile(data + "/" + app::kSettingsFile, R"({"textSize": 1})");
    {
        App f("720x1280", 1, true, data, std::nullopt, 1.6f);
        EXPECT_FLOAT_EQ(sloganScale(f), 1.0f);
        App g("720x1280", 1, true, data, 1.25f, 1.6f);
        EXPECT_FLOAT_EQ(sloganScale(g), 1.25f);
    }
    const std::pair<float, float> steps[] = {{0.8f, 1},     {1.1f, 1},    {1.2f, 1},
                                             {1.3f, 1.25f}, {1.5f, 1.5f}, {3, 1.5f}};
    for (auto [factor, step] : steps) EXPECT_FLOAT_EQ(app::textSizeStep(factor), step) << factor;
    // A stored value that is not one of the steps is the usual size.
    for (const char* stored : {R"({"textSize": 3})", R"({"textSize": "big"})", R"({"textSize": 1.25})"}) {
        SCOPED_TRACE(stored);
        testing_app::writeFile(data + "/" + app::kSettingsFile, stored);
        App d("720x1280", 1, true, data);
        EXPECT_FLOAT_EQ(sloganScale(d), std::string(stored).find("1.25") != std::string::npos ? 1.25f : 1.0f);
    }
}

TEST(TextSize, TheSettingsRowGoesRoundTheStepsAndStartsAtTheSystemsWish) {
    const std::string data = testing_app::newScratchDir("textsizerow");
    auto label = [](App& a) {
        plat::Object* b = a.named("setting:textSize");
        plat::Object* t = b ? plat::buttonLabel(static_cast<plat::Group*>(b)) : nullptr;
        return t ? t->text() : std::string("<none>");
    };
    auto tapRow = [](App& a) {
        plat::Object* b = a.named("setting:textSize");
        ASSERT_NE(b, nullptr);
        a.scrollIntoView(b);
        plat::Point p;
        ASSERT_TRUE(plat::shownCentre(a.r(), b, &p));
        a.h->tap(p.x, p.y);
        a.h->wait(100);
    };
    {
        // The browser asks for 1.5 and nothing is stored: the row reads so, and says why.
        App a("720x1280", 1, true, data, std::nullopt, 1.5f);
        a.open("page5-2");
        EXPECT_EQ(label(a), "Размер текста: очень крупный");
        EXPECT_NE(a.h->findText("Ваш браузер просит крупный текст, поэтому он уже увеличен.", false), nullptr);
        const std::vector<std::pair<std::string, float>> round = {{"Размер текста: как в приложении", 1},
                                                                  {"Размер текста: крупный", 1.25f},
                                                                  {"Размер текста: очень крупный", 1.5f}};
        for (auto& [text, scale] : round) {
            tapRow(a);
            EXPECT_EQ(label(a), text);
            EXPECT_EQ(a.current(), "page5-2");
            // The screen itself shows the new size at once.
            plat::Object* b = a.named("setting:textSize");
            ASSERT_NE(b, nullptr);
            plat::Object* t = plat::buttonLabel(static_cast<plat::Group*>(b));
            EXPECT_NEAR(t->drawnSize() / t->fontSize(), scale, 1e-4) << text;
            EXPECT_FLOAT_EQ(app::textSizeSetting(), scale);
        }
        tapRow(a);  // back to the usual size, kept for the next run
    }
    App b("720x1280", 1, true, data, std::nullopt, 1.5f);
    plat::Object* slogan = b.h->findText("Побеждаем панику\nвместе!");
    ASSERT_NE(slogan, nullptr);
    EXPECT_FLOAT_EQ(slogan->drawnSize(), slogan->fontSize())
        << "the user's choice holds over the browser's wish";
}

TEST(EveryScreen, FightOrFlightIntroShowsTheWholeSquareBesideItsHeading) {
    for (const char* dev : {"720x1280", "1080x2340"}) {
        SCOPED_TRACE(dev);
        App a(dev);
        a.open("page2-2-0");
        auto* marker = a.named("marker");
        auto* heading = a.named("heading");
        auto* body = a.named("body");
        ASSERT_TRUE(marker && heading && body);
        plat::RectF m = marker->screenBounds(), hb = heading->screenBounds(), bb = body->screenBounds();
        EXPECT_NEAR(m.x, 0, 0.01);
        EXPECT_NEAR(m.w, a.W() / 9, 0.01);
        EXPECT_NEAR(m.h, a.W() / 9, 0.01);
        EXPECT_LE(m.x + m.w, hb.x);
        EXPECT_EQ(heading->layout().lines.size(), 1u);
        EXPECT_LE(hb.x + heading->layout().lines[0].width, a.W());
        EXPECT_GT(heading->fontSize(), 0.9f * app::sizeHeader4);
        // The body stays inside the screen's width.
        EXPECT_GE(bb.x, 0);
        EXPECT_LE(bb.x + body->wrapWidth(), a.W() + 0.01f);
    }
}

TEST(EveryScreen, DeleteButtonIsATenthOfTheHeightUnlessThatPassesTheCardsBottom) {
    for (const char* dev : kDevices) {
        SCOPED_TRACE(dev);
        auto app = launch(dev);
        App& a = *app;
        testing_app::writeFile(a.cardFile(), testing_app::saved({5}));
        app::show("page4-2");
        a.h->wait(400);
        auto* b = static_cast<plat::Group*>(a.named("button:Удалить"));
        auto* card = a.named("entryCard");
        ASSERT_TRUE(b && card);
        // 110 units lie between the button's centre and the card's bottom edge.
        const float want = a.H() / 10, room = 2 * (110 - card->strokeWidth);
        plat::RectF s = plat::buttonShape(b)->screenBounds(), c = card->screenBounds();
        EXPECT_NEAR(s.h, std::min(want, room), 0.01);
        if (a.H() <= 2160) {
            EXPECT_NEAR(s.h, want, 0.01);
        }
        EXPECT_LE(s.y + s.h, c.y + c.h - card->strokeWidth + 0.01f);
    }
}

TEST(EveryScreen, PressedAnswerButtonsDimTheLabelAndKeepTheFillExceptInTheCardBrowser) {
    struct Case {
        const char* screen;
        const char* label;
        bool fillDarkens;
    } cases[] = {{"page3-2-1", "Старт", false}, {"page3-2-1", "Стоп", false}, {"page3-5", "Да", false},
                 {"page3-5", "Нет", false},     {"page3-3", "Да", true},      {"page3-3", "Нет", true}};
    App a;
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.screen) + " " + c.label);
        a.open(c.screen);
        auto* g = static_cast<plat::Group*>(a.named(std::string("button:") + c.label));
        ASSERT_NE(g, nullptr);
        plat::Object* shape = plat::buttonShape(g);
        plat::Object* label = plat::buttonLabel(g);
        const plat::Color rest = shape->fill;
        plat::RectF b = g->screenBounds();
        // Pressed, then slid off before lifting, so nothing is answered.
        a.h->down(b.x + b.w / 2, b.y + b.h / 2);
        EXPECT_FLOAT_EQ(label->fill.a, 0.4f);
        EXPECT_EQ(shape->fill.r != rest.r || shape->fill.g != rest.g, c.fillDarkens);
        a.h->move(b.x + b.w / 2, 0.3f * a.H());
        a.h->up(b.x + b.w / 2, 0.3f * a.H());
        EXPECT_FLOAT_EQ(label->fill.a, 1);
        EXPECT_FLOAT_EQ(shape->fill.r, rest.r);
        a.open("menu3-1");
    }
}

TEST(EveryScreen, LongBarTitlesShrinkToKeepClearOfTheBackButtonAndStayCentred) {
    const char* screens[] = {"page3-3", "page3-4", "page2-2-0", "page2-2", "page4-2", "page1-1", "menu3-1"};
    for (const char* dev : kDevices) {
        auto app = launch(dev);
        App& a = *app;
        const auto& d = a.r().device();
        const float chevronRight = 35 + 0.0885f * d.Hs;
        for (const char* id : screens) {
            SCOPED_TRACE(std::string(*dev ? dev : "default") + " " + id);
            a.open(id);
            auto* title = a.named("navigationBarTitle");
            ASSERT_NE(title, nullptr);
            plat::RectF t = title->screenBounds();
            EXPECT_NEAR(t.x + t.w / 2, a.W() / 2, 0.5f);
            EXPECT_GE(t.x, chevronRight + 0.02f * a.W() - 0.5f);
            EXPECT_EQ(title->layout().lines.size(), 1u);
            EXPECT_LE(title->fontSize(), 0.03f * d.Hs + 0.001f);
            // Short titles keep the standard size; only those that need it shrink. (The landscape
            // screen's column is narrower for its height than any of the phones: there the
            // article's title needs it too.)
            const bool narrow = d.screenW > d.W;
            if ((std::string(id) == "page1-1" && !narrow) || std::string(id) == "menu3-1") {
                EXPECT_FLOAT_EQ(title->fontSize(), 0.03f * d.Hs);
            }
        }
    }
}

// ---- wheel and keys ----------------------------------------------------------------------------

TEST(DesktopScrolling, WheelMovesTheAreaUnderThePointerWithinTheDragLimits) {
    App a("1080x2340");
    a.open("page1-2");
    plat::ScrollView* sv = mainScroll(a);
    ASSERT_NE(sv, nullptr);
    const float x = a.W() / 2, y = 0.6f * a.H();
    EXPECT_TRUE(a.h->wheel(x, y, 150));
    EXPECT_NEAR(sv->scrollY(), 150, 0.01);
    // Up past the top: stops at the top, as a drag comes to rest there.
    EXPECT_TRUE(a.h->wheel(x, y, -1000));
    EXPECT_NEAR(sv->scrollY(), sv->minScrollY(), 0.01);
    EXPECT_FALSE(a.h->wheel(x, y, -10));
    // Down past the end: stops at the end.
    for (int i = 0; i < 100; ++i) a.h->wheel(x, y, 400);
    EXPECT_NEAR(sv->scrollY(), sv->maxScrollY(), 0.01);
    EXPECT_GT(sv->maxScrollY(), 0);
    // Over the bar nothing scrolls.
    const float before = sv->scrollY();
    EXPECT_FALSE(a.h->wheel(x, app::T() + app::barHeight() / 2, -200));
    EXPECT_FLOAT_EQ(sv->scrollY(), before);
    // The article takes no sideways scroll.
    EXPECT_NEAR(sv->scrollX(), 0, 0.01);
}

TEST(DesktopScrolling, WheelIsIgnoredWhileAnAlertIsOpenOrAFingerIsDown) {
    App a;
    a.open("page1-1");
    plat::ScrollView* sv = mainScroll(a);
    const float x = a.W() / 2, y = 0.6f * a.H();
    a.h->down(x, y);
    EXPECT_FALSE(a.h->wheel(x, y, 100));
    a.h->up(x, y);
    a.h->wait(1000);
    a.r().system().alert("t", "m", {"OK"}, nullptr);
    EXPECT_FALSE(a.h->wheel(x, y, 100));
    EXPECT_NEAR(sv->scrollY(), 0, 0.01);
}

TEST(DesktopScrolling, PageKeysHomeAndEndScrollTheMainArea) {
    App a("1125x2436");
    a.open("page5-1");
    plat::ScrollView* sv = mainScroll(a);
    ASSERT_NE(sv, nullptr);
    ASSERT_GT(sv->maxScrollY(), 0);
    plat::Affine t = sv->worldTransform();
    const float seen = std::min(a.H(), t.apply(0, sv->clipH).y) - t.apply(0, 0).y;
    a.h->key("pagedown");
    EXPECT_NEAR(sv->scrollY(), std::min(sv->maxScrollY(), 0.9f * seen), 0.5f);
    a.h->key("end");
    EXPECT_NEAR(sv->scrollY(), sv->maxScrollY(), 0.01);
    a.h->key("pagedown");
    EXPECT_NEAR(sv->scrollY(), sv->maxScrollY(), 0.01);
    a.h->key("pageup");
    EXPECT_NEAR(sv->scrollY(), std::max(sv->minScrollY(), sv->maxScrollY() - 0.9f * seen), 0.5f);
    a.h->key("home");
    EXPECT_NEAR(sv->scrollY(), sv->minScrollY(), 0.01);
    // The keys leave the screen where it is.
    EXPECT_EQ(a.current(), "page5-1");
}

TEST(DesktopScrolling, ScriptWheelLineScrollsAndMalformedOnesStopTheRun) {
    App a;
    a.open("page1-2");
    plat::ScrollView* sv = mainScroll(a);
    std::string err;
    bool quit = false;
    EXPECT_TRUE(a.h->runLine("wheel 360 800 120", &err, &quit)) << err;
    EXPECT_NEAR(sv->scrollY(), 120, 0.01);
    for (const char* bad : {"wheel", "wheel 1 2", "wheel 1 2 x", "wheel 1 2 3 4"}) {
        SCOPED_TRACE(bad);
        err.clear();
        EXPECT_FALSE(a.h->runLine(bad, &err, &quit));
        EXPECT_NE(err.find("wheel needs X Y DY"), std::string::npos) << err;
    }
}

// ---- the terminal ------------------------------------------------------------------------------

TEST(Terminal, NoSavedFileYetIsTracedButNotPrintedWhileRealFileErrorsAreBoth) {
    struct Case {
        const char* what;
        bool openFails;
        bool printed;
    } cases[] = {{"first visit, no file", false, false}, {"file cannot be opened", true, true}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        app::resetGlobals();
        const std::string scratch = testing_app::newScratchDir("term");
        plat::Options o;
        o.device = *plat::deviceProfile("720x1280");
        o.assetDir = testing_app::assetDir();
        o.dataDir = scratch;
        o.seed = 1;
        o.echoLog = true;  // as in the window
        {
            plat::Harness h(o);
            h.start(app::start);
            h.wait(3400);
            h.runtime().files().faults.openRead = c.openFails;
            size_t mark = h.traceMark();
            testing::internal::CaptureStderr();
            app::show("page3-3");
            h.wait(400);
            std::string err = testing::internal::GetCapturedStderr();
            bool traced = false;
            for (auto& ev : h.since(mark, "log"))
                traced = traced || ev["text"].get<std::string>().rfind("File error: ", 0) == 0;
            EXPECT_TRUE(traced);
            EXPECT_EQ(err.find("File error: ") != std::string::npos, c.printed) << err;
        }
        app::resetGlobals();
        std::error_code ec;
        std::filesystem::remove_all(scratch, ec);
    }
}

TEST(Landscape, AWideScreenShowsThePortraitColumnCentredWithBarsBesideIt) {
    // The screens, laid out for portrait, are drawn into a column of the screen's height: pixel
    // for pixel what a portrait phone of the column's size shows, with bars of the clear colour
    // at its sides.
    const std::string dir = testing_app::newScratchDir("landscape");
    // One app at a time: the app's state is global.
    auto shot = [&](const std::string& device, const std::string& id) -> SDL_Surface* {
        App a(device);
        EXPECT_EQ(a.W(), 498);
        if (id != "menu") a.open(id);
        if (a.r().system().alertOpen()) a.h->answerAlert(0);
        a.h->wait(1000);
        return testing_app::framePixels(*a.h, dir + "/" + device + ".png");
    };
    auto px = [](SDL_Surface* s, int x, int y) {
        return static_cast<const Uint32*>(s->pixels)[size_t(y) * size_t(s->pitch / 4) + size_t(x)];
    };
    // The rasteriser interpolates a gradient's colours by the pixel's place in the target: one
    // level apart at the most.
    auto near = [](Uint32 a, Uint32 b) {
        for (int k = 0; k < 32; k += 8)
            if (std::abs(int((a >> k) & 0xFF) - int((b >> k) & 0xFF)) > 1) return false;
        return true;
    };
    for (const char* id : {"menu", "page3-3", "page5-1"}) {
        SCOPED_TRACE(id);
        SDL_Surface* w = shot("2400x1080", id);
        SDL_Surface* t = shot("498x1080", id);
        ASSERT_TRUE(w && t);
        EXPECT_EQ(w->w, 2400);
        EXPECT_EQ(w->h, 1080);
        const int left = (2400 - 498) / 2;
        long differ = 0, barsOff = 0, drawn = 0;
        const Uint32 bar = px(w, 0, 0);
        for (int y = 0; y < 1080; ++y)
            for (int x = 0; x < 2400; ++x) {
                if (x >= left && x < left + 498)
                    differ += !near(px(w, x, y), px(t, x - left, y));
                else
                    barsOff += px(w, x, y) != bar;
            }
        EXPECT_EQ(differ, 0);
        EXPECT_EQ(barsOff, 0);
        for (int y = 0; y < 1080; ++y) drawn += px(w, left + 249, y) != bar;
        EXPECT_GT(drawn, 100);  // the column is drawn, not bare
        SDL_FreeSurface(w);
        SDL_FreeSurface(t);
    }
}
