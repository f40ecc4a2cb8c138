// Every text stands out from what is drawn under it. Read back from the rendered frame: each
// screen is drawn whole and once more without its texts (the colours chosen as with them), and
// every pixel of a text's lines gives the contrast of the text's colour over what lies there.
// High contrast holds 4.5:1, or 3:1 for large text, on every screen and its key states; the
// default colours' figures are printed, not held to anything.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "fixture.h"
#include "frame_pixels.h"
#include "platform/access.h"
#include "platform/contrast.h"
#include "platform/legibility.h"
#include "platform/services.h"
#include "platform/stage.h"

using testing_app::App;

namespace {

struct Figure {
    std::string state, text;
    float contrast = 21;  // of the text's colour over the 5th-percentile pixel under its lines
    float need = 4.5f;
    float size = 0;
};

plat::Color pixel(SDL_Surface* s, int x, int y) {
    const Uint32 p = static_cast<const Uint32*>(s->pixels)[size_t(y) * size_t(s->pitch / 4) + size_t(x)];
    return {float((p >> 16) & 255) / 255, float((p >> 8) & 255) / 255, float(p & 255) / 255, 1};
}

// The part of an object's bounds inside the screen and every clipping group above it.
plat::RectF shownPart(plat::Object* o, const plat::RectF& b, float W, float H) {
    float x0 = std::max(b.x, 0.0f), y0 = std::max(b.y, 0.0f);
    float x1 = std::min(b.x + b.w, W), y1 = std::min(b.y + b.h, H);
    for (plat::Group* p = o->parent; p; p = p->parent) {
        if (!p->clips()) continue;
        plat::Affine T = p->worldTransform();
        plat::Point q = T.apply(0, 0), c = T.apply(p->clipW, p->clipH);
        x0 = std::max(x0, std::min(q.x, c.x));
        y0 = std::max(y0, std::min(q.y, c.y));
        x1 = std::min(x1, std::max(q.x, c.x));
        y1 = std::min(y1, std::max(q.y, c.y));
    }
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// The object's own alpha times its groups' (its colour's own alpha not included).
float chainAlpha(const plat::Object* o) {
    float a = o->alpha;
    for (const plat::Group* p = o->parent; p; p = p->parent) a *= p->alpha;
    return a;
}

float overlap(const plat::RectF& a, const plat::RectF& b) {
    const float w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
    const float h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

// The figures of every text the frame shows now. A text mostly under something drawn later
// (a dim and a card over the screen, an alert) is not read: it is not what the user reads.
std::vector<Figure> measure(App& a, const std::string& state, const std::string& dir) {
    std::vector<Figure> out;
    a.h->wait(0);
    SDL_Surface* whole = testing_app::framePixels(*a.h, dir + "/whole.png");
    a.r().stage().drawTexts = false;
    SDL_Surface* under = testing_app::framePixels(*a.h, dir + "/under.png");
    a.r().stage().drawTexts = true;
    EXPECT_TRUE(whole && under) << state;
    if (!whole || !under) return out;
    const float W = a.W(), H = a.H();
    const float large = plat::largeTextSize(W);
    std::vector<plat::Object*> objs;
    for (plat::Object* o : a.h->allObjects())
        if (o->kind != plat::Kind::Group && o->visibleInTree() && o->effectiveAlpha() > 0.01f) objs.push_back(o);
    bool anyInk = false;
    for (size_t k = 0; k < objs.size(); ++k) {
        plat::Object* o = objs[k];
        if (o->kind != plat::Kind::Text || o->text().find_first_not_of(" \n") == std::string::npos) continue;
        const plat::RectF box = shownPart(o, o->screenBounds(), W, H);
        if (box.w < 1 || box.h < 1) continue;
        float covered = 0;
        for (size_t j = k + 1; j < objs.size(); ++j) {
            plat::Object* p = objs[j];
            if (p->kind == plat::Kind::Text || p->shownFill().a * chainAlpha(p) < 0.3f) continue;
            covered = std::max(covered, overlap(box, shownPart(p, p->screenBounds(), W, H)));
        }
        if (covered > 0.5f * box.w * box.h) continue;
        plat::Color ink = o->shownFill();
        ink.a *= chainAlpha(o);
        const plat::TextLayout& L = o->layout();
        const plat::Affine T = o->worldTransform();
        std::vector<float> ratios;
        float drawn = 1;  // the most any pixel of the whole frame stands out from the one under it
        for (size_t i = 0; i < L.lines.size(); ++i) {
            const plat::TextLine& line = L.lines[i];
            if (line.text.empty() || line.width <= 0) continue;
            const float x0 = o->align() == plat::Align::Center ? (L.width - line.width) / 2 : 0;
            const plat::Point p0 = T.apply(x0, L.lineHeight * (float(i) + 0.15f));
            const plat::Point p1 = T.apply(x0 + line.width, L.lineHeight * (float(i) + 0.85f));
            plat::RectF band{std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::fabs(p1.x - p0.x),
                             std::fabs(p1.y - p0.y)};
            band = shownPart(o, band, W, H);
            for (int y = int(band.y); y < int(band.y + band.h); ++y)
                for (int x = int(band.x); x < int(band.x + band.w); ++x) {
                    const plat::Color bg = pixel(under, x, y);
                    ratios.push_back(plat::contrastRatio(plat::over(ink, bg), bg));
                    drawn = std::max(drawn, plat::contrastRatio(pixel(whole, x, y), bg));
                }
        }
        if (ratios.empty()) continue;
        std::sort(ratios.begin(), ratios.end());
        Figure f;
        f.state = state;
        size_t cut = std::min<size_t>(o->text().size(), 40);
        while (cut < o->text().size() && (o->text()[cut] & 0xC0) == 0x80) --cut;  // whole letters
        f.text = o->text().substr(0, cut);
        std::replace(f.text.begin(), f.text.end(), '\n', ' ');
        f.contrast = ratios[ratios.size() / 20];
        f.size = o->drawnSize();
        f.need = plat::neededContrast(f.size, large);
        out.push_back(f);
        // The frame really shows the text in that colour: its most inked pixel stands out from
        // what is under it nearly as far as the colour does (letters are smoothed at the edges).
        if (f.contrast > 1.5f && drawn >= 0.6f * f.contrast) anyInk = true;
    }
    EXPECT_TRUE(out.empty() || anyInk) << state << ": no text drawn in its own colour";
    SDL_FreeSurface(whole);
    SDL_FreeSurface(under);
    return out;
}

struct State {
    std::string name;
    std::function<void(App&)> reach;
};

// Every screen, opened by the app's own rule; one with an alert on arrival is read with it and
// after it; and the states whose texts only show later.
std::vector<State> states() {
    std::vector<State> s;
    for (auto& [id, screen] : app::screens())
        if (id != "menu") s.push_back({id, [id = id](App& a) { a.open(id); }});
    s.push_back({"menu", [](App&) {}});
    s.push_back({"menu2-1 notice", [](App& a) {
                     a.open("menu2-1");
                     a.h->tapText("Замкнутый \nкруг ПА");
                     a.h->wait(100);
                 }});
    s.push_back({"page2-1 whole", [](App& a) {
                     a.open("page2-1");
                     a.h->answerAlert(1);
                     a.h->wait(120000);
                 }});
    s.push_back({"page2-2 heart", [](App& a) {
                     a.open("page2-2");
                     a.h->answerAlert(1);
                     a.h->wait(700);
                     a.h->tap(a.W() * 10 / 33, a.H() * 10 / 32);
                     a.h->wait(700);
                 }});
    s.push_back({"page3-3 answer", [](App& a) {
                     a.open("page3-3");
                     a.h->wait(1200);
                     a.h->tapText("Да");
                     a.h->wait(1200);
                 }});
    s.push_back({"page4-2 saved", [](App& a) {
                     testing_app::writeFile(a.cardFile(), testing_app::saved({3, 7, 29}));
                     a.open("page4-2");
                 }});
    s.push_back({"page3-4-1 entries", [](App& a) {
                     testing_app::writeFile(a.data + "/diary.csv",
                                            "Дата,Ситуация,Мысли,Эмоции,Заменяющие мысли,Сила приступа\r\n"
                                            "10.03.2026 08:40,в транспорте,я задыхаюсь,страх,это тревога,8\r\n");
                     a.open("page3-4-1");
                 }});
    return s;
}

void print(const char* title, std::vector<Figure> figs, size_t n) {
    std::sort(figs.begin(), figs.end(),
              [](const Figure& x, const Figure& y) { return x.contrast / x.need < y.contrast / y.need; });
    std::printf("%s\n", title);
    for (size_t i = 0; i < figs.size() && i < n; ++i)
        std::printf("  %5.2f:1 (needs %.1f, %3.0f px)  %-20s «%s»\n", figs[i].contrast, figs[i].need,
                    figs[i].size, figs[i].state.c_str(), figs[i].text.c_str());
}

}  // namespace

// Both modes on the same frames: each state is read with the default colours, then with high
// contrast on. The default's worst are printed; high contrast must reach the thresholds.
TEST(Contrast, HighContrastMakesEveryTextOnEveryScreenLegibleAndTheDefaultIsReported) {
    for (const char* device : {"720x1280", "1080x2340"}) {
        const std::string dir = testing_app::newScratchDir("contrast");
        std::vector<Figure> plain, high;
        std::vector<std::string> worstPlain, worstHigh;
        for (const State& st : states()) {
            SCOPED_TRACE(std::string(device) + " " + st.name);
            App a(device);
            st.reach(a);
            for (int pass = 0; pass < 2; ++pass) {
                a.h->wait(0);
                const std::string name = a.r().system().alertOpen() ? st.name + " (alert)" : st.name;
                a.r().setHighContrast(false);
                auto p = measure(a, name, dir);
                a.r().setHighContrast(true);
                EXPECT_TRUE(a.r().highContrast());
                auto h = measure(a, name, dir);
                EXPECT_EQ(p.size(), h.size()) << name << ": the same texts show in both modes";
                for (const Figure& f : h)
                    EXPECT_GE(f.contrast, f.need) << name << " «" << f.text << "» at " << f.size << " px";
                plain.insert(plain.end(), p.begin(), p.end());
                high.insert(high.end(), h.begin(), h.end());
                a.r().setHighContrast(false);
                if (!a.r().system().alertOpen()) break;
                a.h->answerAlert(1);
                a.h->wait(700);
            }
        }
        EXPECT_GT(plain.size(), 200u);  // the reading finds the screens' texts
        // Each state's worst text, before and after.
        std::printf("%s: the worst text of each state, default -> high contrast\n", device);
        auto worstOf = [](const std::vector<Figure>& figs, size_t& i, const std::string& name) {
            Figure w;
            w.contrast = 21;
            w.need = 1;
            for (; i < figs.size() && figs[i].state == name; ++i)
                if (figs[i].contrast / figs[i].need < w.contrast / w.need) w = figs[i];
            return w;
        };
        for (size_t i = 0, j = 0; i < plain.size();) {
            const std::string name = plain[i].state;
            const Figure p = worstOf(plain, i, name), h = worstOf(high, j, name);
            std::printf("  %-26s %5.2f:1 -> %5.2f:1 (needs %.1f)  «%s»\n", name.c_str(), p.contrast, h.contrast,
                        p.need, p.text.c_str());
        }
        print((std::string(device) + ": default colours, the worst texts").c_str(), plain, 25);
        print((std::string(device) + ": high contrast, the worst texts").c_str(), high, 10);
    }
}

// The default draws the screens' own colours: high contrast chooses nothing until it is on, and
// what it chose goes when it is off again.
TEST(Contrast, TurningHighContrastOffRestoresEveryColourTheScreensSet) {
    App a;
    auto chosen = [&] {
        size_t n = 0;
        for (plat::Object* o : a.h->allObjects()) n += o->contrastFill.has_value();
        return n;
    };
    const std::string dir = testing_app::newScratchDir("contrast-off");
    ASSERT_TRUE(a.h->screenshot(dir + "/a.png"));
    EXPECT_EQ(chosen(), 0u);
    a.r().setHighContrast(true);
    ASSERT_TRUE(a.h->screenshot(dir + "/b.png"));
    EXPECT_GT(chosen(), 0u);  // the menu's white captions on the section colours need it
    // The tiles under the white captions darken, each in its own section's hue.
    for (plat::Object* o : a.h->allObjects()) {
        if (o->kind != plat::Kind::Rect || !o->contrastFill || o->name != "buttonShape") continue;
        const plat::Color f = o->fill, c = *o->contrastFill;
        EXPECT_LT(plat::luminance(c), plat::luminance(f));
        const float k = std::max({f.r, f.g, f.b}) / std::max({c.r, c.g, c.b});
        EXPECT_NEAR(c.r * k, f.r, 0.01f);
        EXPECT_NEAR(c.g * k, f.g, 0.01f);
        EXPECT_NEAR(c.b * k, f.b, 0.01f);
    }
    a.r().setHighContrast(false);
    ASSERT_TRUE(a.h->screenshot(dir + "/c.png"));
    EXPECT_EQ(chosen(), 0u);
    EXPECT_EQ(testing_app::fileText(dir + "/a.png"), testing_app::fileText(dir + "/c.png"));
    EXPECT_NE(testing_app::fileText(dir + "/a.png"), testing_app::fileText(dir + "/b.png"));
}

// «Высокий контраст» on the settings screen: applied at once, kept for the next launch, and
// turned off again there; the system's own wish holds whatever the row says.
TEST(Contrast, TheSettingsRowAppliesAndKeepsTheChoice) {
    auto activate = [](App& a, const std::string& name) {
        for (auto& n : plat::accessTree(a.r()).nodes)
            if (n.name == name) {
                const bool ok = plat::activateNode(a.r(), n.id);
                a.h->wait(600);
                return ok;
            }
        return false;
    };
    const std::string dir = testing_app::newScratchDir("contrast-row");
    {
        App a("720x1280", 1, true, dir);
        a.open("page5-2");
        EXPECT_FALSE(a.r().highContrast());
        ASSERT_TRUE(activate(a, "Высокий контраст: выкл."));
        EXPECT_TRUE(a.r().highContrast());
    }
    EXPECT_EQ(plat::json::parse(testing_app::fileText(dir + "/settings.json"))["highContrast"], true);
    {
        App a("720x1280", 1, true, dir);
        EXPECT_TRUE(a.r().highContrast()) << "kept for the next launch";
        a.open("page5-2");
        ASSERT_TRUE(activate(a, "Высокий контраст: вкл."));
        EXPECT_FALSE(a.r().highContrast());
    }
    EXPECT_EQ(plat::json::parse(testing_app::fileText(dir + "/settings.json"))["highContrast"], false);
}
