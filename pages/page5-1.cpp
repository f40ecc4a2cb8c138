// About: what the app is and who made it, line by line, with the foundation's site and the
// privacy policy as links under the text.
#include "../content/content.h"
#include "article.h"

namespace app {

namespace {

const char* const kParent = "menu";
const char* const kTitle = "О проекте";
const char* const kPrivacy = "Политика конфиденциальности";
const char* const kSettings = "Настройки";
float textSize() { return sizeNormal4; }
float textWrap() { return W() / 1.13f; }
float linkSize() { return sizeNormal1; }

Group* aboutButton(Group* parent, const std::string& label, const std::string& url, float cy) {
    Group* b = linkButton(parent, label, url, cy,
                          {0.1f * Hs(), fonts::light, linkSize(), colors::base, colors::pressed});
    b->name = "button:" + label;
    return b;
}

}  // namespace

AboutColumn layoutAboutColumn(plat::ScrollView* scroll, std::string_view text) {
    AboutColumn c;
    LineSplitStyle st;
    st.left = 0.07f * W();
    st.wrapWidth = textWrap();
    st.size = textSize();
    c.textEnd = lineSplitLayout(scroll, std::string(text), 1.01f, st, &c.blocks);
    const float hs = Hs();
    c.foundation = aboutButton(scroll->content(), settings::foundationLabel, settings::foundationUrl(),
                               c.textEnd + hs * 0.1f);
    c.privacy = aboutButton(scroll->content(), kPrivacy, settings::privacyUrl(), c.textEnd + hs * 0.21f);
    plat::ShapeButtonOptions o;
    o.width = W();
    o.height = 0.1f * hs;
    o.fillDefault = colors::base;
    o.fillOver = colors::pressed;
    o.label = kSettings;
    o.font = fonts::light;
    o.fontSize = linkSize();
    o.labelOver = {1, 1, 1, 0.5f};
    o.onRelease = [](const plat::TouchEvent&) { return show("page5-2"); };
    c.settings = plat::newShapeButton(scroll->content(), o);
    c.settings->x = W() / 2;
    c.settings->y = c.textEnd + hs * 0.32f;
    c.settings->name = std::string("button:") + kSettings;
    return c;
}

namespace {

void create(plat::Scene& sc) {
    Group* view = sc.view;
    const float w = W(), h = H();
    buildFrame(view, colors::light);

    plat::ScrollViewOptions so = scrollUnderBar();
    so.scrollHeight = h;
    so.bottomPadding = 300;
    so.scrollBarAlwaysShown = true;
    plat::ScrollView* scroll = plat::newScrollView(view, so);
    scroll->name = "aboutScroller";

    // The square is centred on the content's top-left corner, 40 units down: a tab beside the
    // title. Placed with its corner there instead, it would cover the first paragraph.
    const float side = w / 7;
    Object* marker = plat::newRect(nullptr, 0, 40, side, side);
    marker->fill = colors::base;
    marker->name = "marker";
    scroll->insert(plat::own(marker));

    // The buttons live in the scroller, so the bar made after them still lies on top.
    layoutAboutColumn(scroll, content::text("about"));
    standardBar(view, kTitle, colors::about, backTo(kParent, 250));
}

ScreenNeeds needs() {
    ScreenNeeds n = standardBarNeeds(kTitle);
    const std::string text(content::text("about"));
    n.texts.push_back({fonts::light, linkSize(), lettersOf({settings::foundationLabel, kPrivacy, kSettings})});
    n.texts.push_back({fonts::light, textSize(), lettersOf({text})});
    n.blocks = {{text, fonts::light, textSize(), textWrap()}};
    return n;
}

ScreenRegistrar reg({.id = "page5-1", .parent = kParent, .create = create, .needs = needs});

}  // namespace
}  // namespace app
