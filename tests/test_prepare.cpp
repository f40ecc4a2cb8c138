// Preparing the screens one tap away: the table of what each screen needs stays true to what
// the screens draw and play, and the pictures kept ahead stay within their budget.
#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "app/frame.h"
#include "app/plan.h"
#include "app/practice.h"
#include "app/prepare.h"
#include "fixture.h"
#include "offscreen_gl.h"
#include "platform/backend.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/text_layout.h"

using namespace testing_app;

namespace {

bool has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

// A text's letters one by one (each a UTF-8 sequence).
std::set<std::string> letterSet(const std::string& letters) {
    std::set<std::string> out;
    for (size_t i = 0; i < letters.size();) {
        const auto c = static_cast<unsigned char>(letters[i]);
        const size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        out.insert(letters.substr(i, n));
        i += n;
    }
    return out;
}

// A safety check with a condition (one exercise hidden), trials of the first exercise, a
// ladder of two situations with a practice, and a plan, as the user would have left them.
void keepPractice() {
    namespace pr = app::practice;
    std::string err;
    auto add = [&](const pr::Record& r) { ASSERT_TRUE(pr::add(r, nullptr, &err)) << err; };
    pr::Record check;
    check.kind = pr::Record::Kind::Check;
    check.check = {"01.03.2026 10:00", {pr::Pressure}};
    add(check);
    for (int anxiety : {7, 5}) {
        pr::Record t;
        t.kind = pr::Record::Kind::Trial;
        t.trial.when = "02.03.2026 11:15";
        t.trial.exercise = pr::exercises()[0].name;
        t.trial.planned = t.trial.done = pr::exercises()[0].seconds;
        t.trial.fear = pr::fears()[0];
        t.trial.confidence = 40;
        t.trial.sensations = 6;
        t.trial.anxiety = anxiety;
        t.trial.likeAttack = 4;
        t.trial.happened = false;
        add(t);
    }
    for (auto [name, rating] : {std::pair{"в метро", 8}, std::pair{"в магазине", 3}}) {
        pr::Record r;
        r.kind = pr::Record::Kind::Situation;
        r.situation = {"03.03.2026 09:00", name, rating};
        add(r);
    }
    pr::Record step;
    step.kind = pr::Record::Kind::Step;
    step.step = {"04.03.2026 18:30",
                 "в магазине",
                 "у кассы, 20 мин",
                 {"вода"},
                 "упаду в обморок",
                 60,
                 6,
                 7,
                 3,
                 20,
                 false};
    add(step);
    pr::currentExercise = 0;
    pr::currentSituation = "в магазине";
    app::plan::Plan plan;
    plan.parts = {"сердце бьётся чаще", "дыхание 4-7-8", "открыть дневник", "маме, 8 900 123-45-67"};
    ASSERT_TRUE(app::plan::save(plan, &err)) << err;
}

}  // namespace

// A picture or sound missing from the table makes that screen's first visit decode it on the
// tap; a name that is no file is preparation that never helps.
TEST(Prepare, EachScreensPicturesAndSoundsAreInItsNeeds) {
    // The practice screens draw what is kept in practice.csv and the plan: once fresh, and once
    // with a check, trials, a ladder and a plan kept (at one size).
    struct State {
        const char* device;
        bool kept;
    };
    for (const State& state : {State{"720x1280", false}, State{"1080x2340", false}, State{"1080x2340", true}}) {
        const char* device = state.device;
        for (auto& id : app::sceneIds()) {
            if (!app::screens().count(id)) continue;
            if (state.kept && id.rfind("page3-6", 0) != 0) continue;
            App a(device);
            if (state.kept) keepPractice();
            size_t mark = a.h->traceMark();
            a.open(id);
            app::ScreenNeeds n = app::needsOf(id);
            std::set<std::string> shown;
            std::set<std::pair<std::string, float>> styles;
            std::map<std::pair<std::string, long>, std::string> drawnLetters;  // per face and pixel size
            std::vector<plat::Object*> longTexts;
            for (int step = 0; step < 30; ++step) {  // its first three seconds
                for (auto* o : a.h->allObjects()) {
                    if (a.h->sceneOf(o) != id) continue;
                    // A picture drawn transparent is not decoded for the screen's first frame.
                    if (o->kind == plat::Kind::Image && o->visibleInTree() && o->effectiveAlpha() > 0)
                        shown.insert(o->file);
                    if (o->kind == plat::Kind::Text && !o->text().empty() && o->visibleInTree()) {
                        styles.insert({o->font(), o->fontSize()});
                        drawnLetters[{o->font(), std::lround(o->fontSize())}] += o->text();
                    }
                    if (step == 0 && o->kind == plat::Kind::Text && o->text().size() > 200 && o->wrapWidth() > 0)
                        longTexts.push_back(o);
                }
                a.h->wait(100);
            }
            for (auto& f : shown) EXPECT_TRUE(has(n.pictures, f)) << id << " at " << device << " shows " << f;
            // A long text is laid out ahead as the screen lays it out, or its words are measured
            // again on the tap.
            for (auto* o : longTexts) {
                bool found = false;
                for (auto& b : n.blocks)
                    found = found || (b.font == o->font() && std::fabs(b.size - o->fontSize()) < 0.01f &&
                                      std::fabs(b.wrapWidth - o->wrapWidth()) < 0.01f &&
                                      b.text.find(o->text()) != std::string::npos);
                EXPECT_TRUE(found) << id << " at " << device << " lays out " << o->text().substr(0, 40);
            }
            // Letters are rasterised per face and pixel size: a style off by a pixel is not prepared.
            for (auto& [font, size] : styles) {
                bool found = false;
                for (auto& t : n.texts)
                    found = found || (t.font == font && std::lround(t.size) == std::lround(size));
                EXPECT_TRUE(found) << id << " at " << device << " draws " << font << " at " << size;
            }
            // A style prepares only the letters its screen draws in it: one left out is
            // rasterised on the tap.
            for (auto& [style, text] : drawnLetters) {
                std::string prepared;
                for (auto& t : n.texts)
                    if (t.font == style.first && std::lround(t.size) == style.second)
                        prepared += app::lettersToPrepare(n, t);
                if (prepared.empty()) continue;  // an undeclared style, found above
                const std::set<std::string> ready = letterSet(prepared);
                std::string missing;
                for (auto& c : letterSet(app::lettersOf({text})))
                    if (!ready.count(c)) missing += c;
                EXPECT_TRUE(missing.empty()) << id << " at " << device << " draws " << missing << " in "
                                             << style.first << " at " << style.second << " unprepared";
            }
            for (size_t k = mark; k < a.h->trace().size(); ++k) {
                const auto& e = a.h->trace()[k];
                if (e.value("ev", "") != "play" || e["file"] == "click01.mp3") continue;
                const auto& list = e.contains("stream") ? n.streams : n.sounds;
                EXPECT_TRUE(has(list, e["file"].get<std::string>())) << id << " plays " << e["file"];
            }
            for (auto* list : {&n.pictures, &n.sounds, &n.streams})
                for (auto& f : *list)
                    EXPECT_TRUE(std::filesystem::exists(assetDir() + "/" + f)) << id << ": " << f;
            EXPECT_FALSE(n.texts.empty()) << id;
        }
    }
}

// Every screen is prepared from some other one, and each leads back to its parent.
TEST(Prepare, EveryScreenIsOneTapFromAnother) {
    App a;
    std::set<std::string> reached;
    for (auto& id : app::sceneIds())
        for (auto& next : app::leadsTo(id)) reached.insert(next);
    for (auto& id : app::sceneIds()) {
        if (!app::screens().count(id)) continue;
        EXPECT_TRUE(reached.count(id)) << id;
        if (id != "menu") {
            EXPECT_TRUE(has(app::leadsTo(id), app::backTarget(id))) << id;
        }
    }
    // The ones a tile opens without being the tile screen's child.
    EXPECT_TRUE(has(app::leadsTo("page2-2-0"), "page2-2"));
    EXPECT_TRUE(has(app::leadsTo("page3-3"), "page4-2"));
    // The body map opens from its introduction only: its section menu, which has no tile for it,
    // does not spend the pictures' budget on its 8 MB body.
    EXPECT_FALSE(has(app::leadsTo("menu2-1"), "page2-2"));
    EXPECT_TRUE(has(app::leadsTo("menu2-1"), "page2-2-0"));
}

// What a screen shows stays decoded even over the budget; prepared pictures wait when the
// budget is full of pictures in use; once the screen is left its pictures make room.
TEST(Prepare, PicturesAheadStayWithinTheirBudget) {
    App a("720x1280");
    auto& r = a.r();
    a.host().setRenderer(plat::makeOffscreenRenderer(720, 1280, assetDir(), ""));
    plat::Renderer* ren = a.host().renderer();
    ASSERT_NE(ren, nullptr);
    const size_t budget = size_t(8) << 20;  // less than the lungs pictures and the card icon
    ren->setImageBudget(budget);

    a.open("page3-1-1", 0);
    ren->draw(r.stage());
    for (const char* f : {"Lungs01.png", "Lungs02.png", "Lungs03.png", "images/dynamic.png"})
        EXPECT_TRUE(ren->keepsPicture(f)) << f;
    const size_t onScreen = ren->imageBytes();
    EXPECT_GT(onScreen, budget);
    while (a.host().preloadOne()) {
    }
    EXPECT_FALSE(ren->keepsPicture("image01.jpg"));  // the menu behind it waits
    EXPECT_EQ(ren->imageBytes(), onScreen);
    ren->draw(r.stage());
    EXPECT_TRUE(ren->keepsPicture("Lungs02.png"));

    a.open("menu3-2", 0);
    ren->draw(r.stage());
    EXPECT_TRUE(ren->keepsPicture("image01.jpg"));
    EXPECT_LE(ren->imageBytes(), budget);
    while (a.host().preloadOne()) {
    }
    // The breathing pages' pictures come back ahead, as far as the budget allows.
    EXPECT_LE(ren->imageBytes(), budget);
    EXPECT_TRUE(ren->keepsPicture("Lungs01.png"));
}

// A picture drawn now makes pictures only prepared give way: what is kept stays within the
// budget or what the screen draws, not both added up (the diary's 11 MB table used to come on
// top of a full budget of prepared pictures).
TEST(Prepare, APictureDrawnNowMakesPreparedOnesGiveWay) {
    App a("1080x2340");
    auto& r = a.r();
    a.host().setRenderer(plat::makeOffscreenRenderer(1080, 2340, assetDir(), ""));
    plat::Renderer* ren = a.host().renderer();
    const size_t budget = size_t(12) << 20, table = size_t(2160) * 1285 * 4;
    ren->setImageBudget(budget);
    a.open("page3-4", 0);
    auto prepareAll = [&] {
        while (a.host().preloadOne())
            if (a.host().preloadWaiting()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    prepareAll();  // what the diary page leads to, before its first frame
    ASSERT_GT(ren->imageBytes() + table, budget);
    ren->draw(r.stage());
    EXPECT_TRUE(ren->keepsPicture("table01.jpg"));
    EXPECT_LE(ren->imageBytes(), budget);
    prepareAll();  // prepared again as far as room allows; the table stays
    ren->draw(r.stage());
    EXPECT_TRUE(ren->keepsPicture("table01.jpg"));
    EXPECT_LE(ren->imageBytes(), budget);
}

// Back on a menu, the pictures of the screen just left stay kept while it is one tap away: the
// other screens ahead do not make them go only to have them decoded again for the next visit.
TEST(Prepare, TheScreenJustLeftKeepsItsPicturesOverOnesNotDecodedYet) {
    App a("1080x2340");
    auto& r = a.r();
    a.host().setRenderer(plat::makeOffscreenRenderer(1080, 2340, assetDir(), ""));
    plat::Renderer* ren = a.host().renderer();
    auto prepareAll = [&] {
        while (a.host().preloadOne())
            if (a.host().preloadWaiting()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    a.open("menu3-1", 0);
    ren->dropImageCache();
    ren->draw(r.stage());
    // Room for what the menu draws and either the game's pictures or the cards' shadow, not both.
    const size_t shadow = size_t(1200) * 900 * 4, budget = ren->imageBytes() + shadow + (size_t(512) << 10);
    ren->setImageBudget(budget);
    a.open("page3-5", 0);
    ren->draw(r.stage());
    ASSERT_TRUE(ren->keepsPicture("50%.png"));
    ASSERT_TRUE(ren->keepsPicture("equalizer.png"));
    a.open("menu3-1", 0);
    ren->draw(r.stage());
    prepareAll();
    ren->draw(r.stage());
    EXPECT_TRUE(ren->keepsPicture("50%.png"));
    EXPECT_TRUE(ren->keepsPicture("equalizer.png"));
    EXPECT_FALSE(ren->keepsPicture("shadow01.png"));
    EXPECT_LE(ren->imageBytes(), budget);
}

// On GL the body map's picture (8 MB), made in idle slices, is a few textures of its rows, each
// made in a slice of its own; drawn, they are the same to the byte as the one texture it has
// when drawn at once, at every size (a seam across the picture, the filter reading both sides).
TEST(Prepare, APictureMadeInStripsLooksAsOneTexture) {
    holdOffscreenGl();
    const std::string dir = newScratchDir("strips");
    struct Shot {
        std::vector<Uint8> px;
        size_t textures = 0;
    };
    auto shot = [&](const std::string& device, int w, int h, bool prepared) {
        Shot out;
        App a(device);
        auto made = plat::makeWindowRenderer(w, h, assetDir(), "opengl");
        auto* sdl = dynamic_cast<plat::SdlRenderer*>(made.get());
        if (!sdl) return out;
        a.host().setRenderer(std::move(made));
        if (prepared) {
            for (auto& p : app::needsOf("page2-2").pictures) sdl->preload(p);
            while (sdl->preparing()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        a.open("page2-2", 0);
        EXPECT_TRUE(sdl->draw(a.r().stage()));
        out.textures = sdl->texturesOf("woman-body01.png");
        const std::string file = dir + "/" + device + (prepared ? "-prepared" : "") + ".png";
        EXPECT_TRUE(sdl->savePNG(file));
        out.px = shotPixels(file, h);
        return out;
    };
    const struct {
        const char* device;
        int w, h;
    } sizes[] = {{"720x1280", 720, 1280}, {"1080x2340", 1080, 2340}, {"1440x3200", 1440, 3200}};
    for (auto& d : sizes) {
        const Shot once = shot(d.device, d.w, d.h, false);
        if (once.px.empty()) GTEST_SKIP() << "no GL renderer here";
        const Shot strips = shot(d.device, d.w, d.h, true);
        EXPECT_EQ(once.textures, 1u) << d.device;
        EXPECT_GT(strips.textures, 1u) << d.device;
        ASSERT_EQ(strips.px.size(), size_t(d.w) * size_t(d.h) * 4) << d.device;
        EXPECT_TRUE(strips.px == once.px) << d.device << ": the picture in strips differs from one texture";
    }
}

// Pictures decoded band by band are the same to the byte as SDL_image decodes them, in bands of
// any size and whole (as the decoding thread does): every shipped PNG and JPEG, and cut-off files
// too (libjpeg fills what is missing, as it does for SDL_image; a cut-off PNG is refused by both).
TEST(Prepare, APictureDecodedInBandsIsTheSameAsDecodedWhole) {
    auto bands = [](const std::string& bytes, int rows, std::vector<Uint8>* out, bool* opaque) {
        int width = 0;
        return plat::decodeBands(
            bytes, rows, opaque,
            [&](int w, int h) {
                width = w;
                out->assign(size_t(w) * size_t(h) * 4, 0);
                return true;
            },
            [&](const Uint8* px, int y, int n, int pitch) {
                EXPECT_EQ(pitch, width * 4);
                std::copy(px, px + size_t(n) * size_t(pitch), out->begin() + std::ptrdiff_t(y) * pitch);
                return true;
            });
    };
    std::vector<std::string> files;
    for (auto& f : std::filesystem::recursive_directory_iterator(assetDir()))
        if (f.path().extension() == ".jpg" || f.path().extension() == ".png") files.push_back(f.path().string());
    ASSERT_FALSE(files.empty());
    const std::string dir = newScratchDir("bands"), table = fileText(assetDir() + "/table01.jpg"),
                      shadow = fileText(assetDir() + "/shadow01.png");
    const std::pair<const char*, std::string> cut[] = {{"half.jpg", table.substr(0, table.size() / 2)},
                                                       {"head.jpg", table.substr(0, 200)},
                                                       {"empty.jpg", ""},
                                                       {"half.png", shadow.substr(0, shadow.size() / 2)},
                                                       {"head.png", shadow.substr(0, 40)}};
    for (auto& [name, bytes] : cut) {
        std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
        files.push_back(dir + "/" + name);
    }
    for (auto& path : files) {
        const std::string bytes = fileText(path), file = std::filesystem::path(path).filename().string();
        // SDL_image's decoding, in the textures' format: what the pictures looked like before.
        SDL_Surface* img = IMG_Load(path.c_str());
        SDL_Surface* s = img ? SDL_ConvertSurfaceFormat(img, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
        const plat::DecodedPicture decoded = plat::decodePicture(path, file, 0, 1);
        EXPECT_EQ(decoded.surface != nullptr, s != nullptr) << file;
        const bool opaqueBefore = img && !SDL_ISPIXELFORMAT_ALPHA(img->format->format) && !img->format->palette;
        for (int rows : {7, 100000}) {
            std::vector<Uint8> px;
            bool opaque = false;
            const bool ok = bands(bytes, rows, &px, &opaque);
            ASSERT_EQ(ok, s != nullptr) << file;
            if (!ok) continue;
            EXPECT_EQ(opaque, opaqueBefore) << file;
            ASSERT_EQ(px.size(), size_t(s->w) * size_t(s->h) * 4) << file;
            bool same = true;
            for (int y = 0; y < s->h && same; ++y)
                same = std::equal(px.begin() + std::ptrdiff_t(y) * s->w * 4,
                                  px.begin() + std::ptrdiff_t(y + 1) * s->w * 4,
                                  static_cast<const Uint8*>(s->pixels) + std::ptrdiff_t(y) * s->pitch);
            EXPECT_TRUE(same) << file << " in bands of " << rows;
        }
        if (s && decoded.surface && s->pitch == decoded.surface->pitch) {
            EXPECT_EQ(0, std::memcmp(s->pixels, decoded.surface->pixels, size_t(s->pitch) * size_t(s->h))) << file;
            EXPECT_EQ(decoded.opaque, opaqueBefore) << file;
        }
        if (s) SDL_FreeSurface(s);
        if (img) SDL_FreeSurface(img);
    }
}

// A picture still decoding ahead when its screen is drawn is waited for, not decoded twice,
// and counts once in the budget.
TEST(Prepare, APictureStillDecodingIsWaitedForWhenDrawn) {
    App a("720x1280");
    auto& r = a.r();
    a.host().setRenderer(plat::makeOffscreenRenderer(720, 1280, assetDir(), ""));
    plat::Renderer* ren = a.host().renderer();
    a.open("page3-3", 0);
    ren->preload("shadow01.png");  // the screen's own picture, asked for ahead
    ren->preload("shadow01.png");
    ren->draw(r.stage());
    EXPECT_TRUE(ren->keepsPicture("shadow01.png"));
    EXPECT_FALSE(ren->preparing());
    const size_t bytes = ren->imageBytes();
    ren->preload("shadow01.png");  // kept already: nothing more is decoded
    EXPECT_FALSE(ren->preparing());
    EXPECT_EQ(ren->imageBytes(), bytes);
    // Left decoding when the cache is dropped: gone, and drawn again from the file.
    ren->preload("table01.jpg");
    ren->dropImageCache();
    EXPECT_FALSE(ren->preparing());
    EXPECT_FALSE(ren->keepsPicture("table01.jpg"));
    ren->draw(r.stage());
    EXPECT_TRUE(ren->keepsPicture("shadow01.png"));
}

// What is prepared ahead changes nothing a screen shows: drawn after a long tour in which every
// screen stood idle (pictures decoded and evicted, letter atlases given up for newer ones, texts
// laid out), a screen is the same to the pixel as drawn by a fresh run that prepared nothing.
TEST(Prepare, APreparedScreenLooksAsAnUnpreparedOne) {
    const std::string dir = newScratchDir("shots");
    auto shot = [&](const std::string& id, bool tour, const std::string& file) {
        App a("1080x2340");
        auto& r = a.r();
        a.host().setRenderer(plat::makeOffscreenRenderer(1080, 2340, assetDir(), ""));
        if (tour) {
            for (const char* s : {"menu1-1", "page1-1", "page1-2", "page1-3", "menu2-1", "page2-1", "page2-3",
                                  "menu3-1", "page3-4", "page3-2-1", "menu3-2", "page3-1-1", "menu4-1",
                                  "page4-2", "page5-1", "menu", "menu2-1", "menu3-1"}) {
                a.open(s, 0);
                a.host().renderer()->draw(r.stage());
                while (a.host().preloadOne())
                    if (a.host().preloadWaiting()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        a.open(id, 0);
        a.h->wait(3000);
        EXPECT_TRUE(a.host().renderer()->draw(r.stage()));
        EXPECT_TRUE(a.host().renderer()->savePNG(file));
        return fileText(file);
    };
    for (const char* id : {"page3-3", "page2-2-0", "menu3-2"}) {
        const std::string fresh = shot(id, false, dir + "/fresh.png");
        const std::string prepared = shot(id, true, dir + "/prepared.png");
        EXPECT_GT(fresh.size(), 1000u) << id;
        EXPECT_TRUE(fresh == prepared) << id << " differs once prepared";
    }
}

// The idle work is cut into slices: letters a few at a time, each picture and sound alone.
TEST(Prepare, TheQueueIsWorkedInSlicesAndDroppedOnNavigation) {
    App a("720x1280");
    a.host().setRenderer(plat::makeOffscreenRenderer(720, 1280, assetDir(), ""));
    a.open("menu2-1", 0);
    int slices = 0;
    while (a.host().preloadOne()) ++slices;
    // Pictures of the three pages, the two streams, and the letters of their styles.
    size_t pictures = 0, styles = 0;
    for (auto& id : app::leadsTo("menu2-1")) {
        pictures += app::needsOf(id).pictures.size();
        styles += app::needsOf(id).texts.size();
    }
    EXPECT_GT(size_t(slices), pictures + styles);
    EXPECT_FALSE(a.host().preloadOne());

    a.open("menu3-1", 0);
    app::openScene("menu", "none", 0);  // left before any idle time: its queue goes with it
    int menuSlices = 0;
    while (a.host().preloadOne()) ++menuSlices;
    EXPECT_GT(menuSlices, 0);
    EXPECT_FALSE(a.host().renderer()->keepsPicture("shadow01.png"));  // prepared for menu3-1's pages only
}

namespace {
// The app's fonts, noting what is measured with them.
struct NotingFonts : plat::FontBackend {
    plat::FontBackend& real;
    std::set<std::string> measured;
    explicit NotingFonts(plat::FontBackend& f) : real(f) {}
    bool available(const std::string& f) override { return real.available(f); }
    float lineHeight(const std::string& f, float size) override { return real.lineHeight(f, size); }
    float measure(const std::string& f, float size, const std::string& s) override {
        measured.insert(f + '|' + std::to_string(size) + '|' + s);
        return real.measure(f, size, s);
    }
};
}  // namespace

// A long text is measured ahead a few paragraphs a slice: the pieces must lay out the lines the
// whole text does and leave nothing of it to measure on the tap.
TEST(Prepare, ALongTextPreparedInPiecesMeasuresWhatItsWholeDoes) {
    App a("1080x2340");
    NotingFonts noting(a.r().fonts());
    plat::setFontSource(&noting);
    std::vector<app::TextBlock> blocks;
    for (auto& id : app::sceneIds())
        for (auto& b : app::needsOf(id).blocks) blocks.push_back(b);
    const app::TextBlock some{"", app::fonts::light, 40, 300};
    std::string longPara;
    for (int k = 0; k < 120; ++k) longPara += "слово ";
    for (const std::string& t :
         std::vector<std::string>{"\n\nодин\n\n", "\n", "", "короткий\n" + longPara + "\nи ещё", "a\nb\n"}) {
        blocks.push_back(some);
        blocks.back().text = t;
    }
    for (const size_t maxBytes : {size_t(1024), size_t(10)}) {
        for (auto& b : blocks) {
            noting.measured.clear();
            const auto pieces = app::piecesOf(b, maxBytes);
            std::vector<plat::TextLine> lines;
            std::string joined;
            for (auto& p : pieces) {
                EXPECT_TRUE(p.text.size() <= maxBytes || p.text.find('\n') == std::string::npos) << p.text;
                EXPECT_EQ(p.font, b.font);
                EXPECT_EQ(p.size, b.size);
                EXPECT_EQ(p.wrapWidth, b.wrapWidth);
                const auto L = plat::layoutText(p.text, p.font, p.size, p.wrapWidth);
                lines.insert(lines.end(), L.lines.begin(), L.lines.end());
                if (&p != &pieces.front()) joined += "\n";
                joined += p.text;
            }
            EXPECT_EQ(joined, b.text);
            const std::set<std::string> ahead = noting.measured;
            const auto whole = plat::layoutText(b.text, b.font, b.size, b.wrapWidth);
            ASSERT_EQ(lines.size(), whole.lines.size()) << b.text.substr(0, 60);
            for (size_t k = 0; k < lines.size(); ++k) {
                EXPECT_EQ(lines[k].text, whole.lines[k].text);
                EXPECT_EQ(lines[k].width, whole.lines[k].width);
            }
            std::string unmeasured;
            for (auto& m : noting.measured)
                if (!ahead.count(m)) unmeasured += "[" + m + "] ";
            EXPECT_TRUE(unmeasured.empty()) << unmeasured;
        }
    }
    plat::setFontSource(&a.r().fonts());
}

namespace {
// Frames of a window while a change waits for its pictures (bounded, should it never end).
void framesWhileWaiting(plat::Host host, plat::Runtime& r) {
    for (int k = 0; k < 20000 && r.scenes().waiting(); ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        host.advance(0);
        host.renderer()->draw(r.stage());
    }
}
}  // namespace

// Where pictures decode off the drawing thread, a tap decodes none in a frame: the diary page's
// table (too large to be prepared beside the other pages of its menu) decodes while the menu
// stands, and the page then looks as it does when its frame decoded it. Without the hold (the
// virtual clock of scripts and screenshots) the frame decodes it, as before.
TEST(Prepare, AChangeWaitsForItsPicturesInsteadOfAFrameDecodingThem) {
    const std::string dir = newScratchDir("hold");
    auto run = [&](bool hold, const std::string& png) {
        App a("720x1280");
        auto& r = a.r();
        a.host().setRenderer(plat::makeOffscreenRenderer(720, 1280, assetDir(), ""));
        auto* ren = static_cast<plat::SdlRenderer*>(a.host().renderer());
        a.host().holdChangesForPictures(hold);
        a.open("menu3-1", 0);
        ren->draw(r.stage());
        framesWhileWaiting(a.host(), r);
        while (a.host().preloadOne())
            if (a.host().preloadWaiting()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_FALSE(ren->keepsPicture("table01.jpg"));
        const size_t before = ren->madeWhileDrawing();
        app::openScene("page3-4", "crossFade", 350);
        plat::Group* page = r.scenes().currentView();
        ren->draw(r.stage());
        EXPECT_EQ(r.scenes().waiting(), hold);
        if (hold) {
            EXPECT_FALSE(page->isVisible);  // the menu stands meanwhile
            EXPECT_TRUE(r.scenes().scene("menu3-1")->view->isVisible);
            EXPECT_TRUE(r.scenes().fadingIn(page));  // and the page takes no taps yet
        }
        framesWhileWaiting(a.host(), r);
        EXPECT_FALSE(r.scenes().waiting());
        a.h->wait(400);
        EXPECT_TRUE(ren->draw(r.stage()));
        EXPECT_TRUE(ren->keepsPicture("table01.jpg"));
        EXPECT_TRUE(ren->savePNG(png));
        return ren->madeWhileDrawing() - before;
    };
    EXPECT_EQ(run(true, dir + "/held.png"), 0u);
    EXPECT_GT(run(false, dir + "/drawn.png"), 0u);
    const std::string held = fileText(dir + "/held.png");
    EXPECT_GT(held.size(), 1000u);
    EXPECT_TRUE(held == fileText(dir + "/drawn.png"));
}

// A picture that cannot be read does not hold the change: the screen opens as soon as the
// decoding thread gives up, and the problem is told as when a frame finds it.
TEST(Prepare, AChangeWaitingForABrokenPictureGoesOnAndTellsIt) {
    const std::string dir = newScratchDir("broken");
    const std::string shadow = fileText(assetDir() + "/shadow01.png"),
                      table = fileText(assetDir() + "/table01.jpg");
    writeFile(dir + "/half.png", shadow.substr(0, shadow.size() / 2));
    writeFile(dir + "/head.jpg", table.substr(0, 200));
    writeFile(dir + "/whole.jpg", table);
    auto run = [&](bool hold) {
        plat::Options o;
        o.assetDir = dir;
        o.dataDir = dir + "/data";
        plat::Harness h(o);
        plat::Runtime& r = h.runtime();
        h.host().setRenderer(plat::makeOffscreenRenderer(720, 1280, dir, ""));
        h.host().holdChangesForPictures(hold);
        r.scenes().registerScene("before", [] { return plat::SceneHandlers{}; });
        r.scenes().registerScene("pictures", [] {
            plat::SceneHandlers s;
            s.create = [](plat::Scene& sc) {
                float y = 0;
                for (const char* f : {"half.png", "head.jpg", "gone.png", "whole.jpg"}) {
                    plat::newImage(sc.view, f, 300, 180)->y = y;
                    y += 200;
                }
            };
            return s;
        });
        r.scenes().gotoScene("before", "none");
        const size_t mark = h.traceMark();
        r.scenes().gotoScene("pictures", "crossFade", 350);
        h.host().renderer()->draw(r.stage());
        framesWhileWaiting(h.host(), r);
        EXPECT_FALSE(r.scenes().waiting());
        h.wait(400);
        h.host().renderer()->draw(r.stage());
        EXPECT_TRUE(r.scenes().currentView()->isVisible);
        EXPECT_TRUE(h.host().renderer()->keepsPicture("whole.jpg"));
        std::vector<std::string> lines;
        for (auto& e : h.since(mark, "log"))
            if (e["text"].get<std::string>().find("image ") == 0) lines.push_back(e["text"]);
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    const std::vector<std::string> held = run(true);
    EXPECT_EQ(held.size(), 3u);  // missing, and two unreadable
    EXPECT_EQ(held, run(false));
}

// A title too long for its bar is drawn smaller; that size is prepared, whatever size the texts
// had when the title was fitted before (another text size, another run in the same process).
TEST(Prepare, ALongBarTitleIsPreparedAtTheSizeItIsDrawn) {
    for (const float scale : {1.0f, 1.5f, 1.0f}) {
        App a("720x1280", 1, true, "", scale);
        for (const char* id : {"page2-2-0", "page3-6-3-1", "page3-4"}) {
            SCOPED_TRACE(std::string(id) + " at text size " + std::to_string(scale));
            const app::ScreenNeeds n = app::needsOf(id);
            a.open(id);
            plat::Object* title = a.named("navigationBarTitle");
            ASSERT_NE(title, nullptr);
            bool prepared = false;
            for (auto& t : n.texts)
                prepared = prepared ||
                           (t.font == title->font() && std::lround(t.size) == std::lround(title->fontSize()));
            EXPECT_TRUE(prepared) << "drawn at " << title->fontSize();
        }
    }
}

// A first visit draws its letters from the atlases its way there prepared: from each screen's
// parent, once it stood idle, the screen is opened and drawn, and no letter is rasterised then.
// The card browser's other cards come from its own idle time: answering through the deck
// rasterises nothing either. (From menu3-1 the letters of its seven screens once filled the
// prepared atlases before the diary page's turn, and atlases were kept for a letter or two.)
TEST(Prepare, AFirstVisitDrawsLettersPreparedOnItsWay) {
    auto settle = [](App& a) {
        while (a.host().preloadOne())
            if (a.host().preloadWaiting()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    for (auto& id : app::sceneIds()) {
        if (!app::screens().count(id) || id == "menu") continue;
        std::vector<std::string> path{id};
        while (path.back() != "menu") {
            const app::Screen* s = app::screenOf(path.back());
            path.push_back(s && !s->openedFrom.empty() ? s->openedFrom : app::backTarget(path.back()));
        }
        std::reverse(path.begin(), path.end());
        App a("1080x2340");
        auto& r = a.r();
        a.host().setRenderer(plat::makeOffscreenRenderer(1080, 2340, assetDir(), ""));
        auto* ren = static_cast<plat::SdlRenderer*>(a.host().renderer());
        for (size_t k = 0; k + 1 < path.size(); ++k) {
            a.open(path[k], 0);
            ren->draw(r.stage());
            settle(a);
        }
        size_t before = ren->glyphsMadeWhileDrawing();
        a.open(id, 0);
        ren->draw(r.stage());
        EXPECT_EQ(ren->glyphsMadeWhileDrawing() - before, 0u) << id << " from " << path[path.size() - 2];
        if (id != "page3-3") continue;
        settle(a);
        before = ren->glyphsMadeWhileDrawing();
        for (int card = 0; card < 6; ++card) {
            a.h->tapText(card % 2 ? "Нет" : "Да");
            a.h->wait(700);
            ren->draw(r.stage());
            if (a.named("answerCard")->alpha > 0) a.h->tap(a.W() / 2, a.H() / 2);
            a.h->wait(700);
            ren->draw(r.stage());
        }
        EXPECT_EQ(ren->glyphsMadeWhileDrawing() - before, 0u) << "the cards after the first";
    }
}
