#include "section_menu.h"

#include <algorithm>

#include "../platform/services.h"
#include "../platform/text_layout.h"
#include "../platform/transitions.h"

namespace app {

namespace {

const char* const kHeadingFont = fonts::thin;
const char* const kLabelFont = fonts::black;
float headingSize(const SectionMenu& m) { return m.headingScale * sizeHeader1; }
float labelSize() { return sizeHeader3; }
// Grid labels are squashed further than their tiles, so no sliver of text shows before a tile.
const float kLabelSquash = 0.0001f;

// What a tile does when it acts: its own action, or the page (after the audio notice).
plat::ButtonAction tileAction(const MenuTile& t) {
    if (t.action) return t.action;
    const char* page = t.page;
    bool notice = t.audioNotice;
    return [page, notice](const plat::TouchEvent&) {
        if (!page) return true;
        if (notice)
            showAudioNotice([page] { return show(page); });
        else
            show(page);
        return true;
    };
}

Group* makeTile(Group* view, const SectionMenu& m, const MenuTile& t, float w, float h, const std::string& label) {
    plat::ShapeButtonOptions o;
    o.width = w;
    o.height = h;
    o.fillDefault = t.color;
    o.fillOver = colors::pressed;
    if (!label.empty()) {
        o.label = label;
        o.font = kLabelFont;
        o.fontSize = labelSize();
        o.labelDefault = colors::nearWhite;
        o.labelOver = {colors::nearWhite.r, colors::nearWhite.g, colors::nearWhite.b, 0.5f};
        // One line on every profile we know; a narrower screen wraps rather than clips.
        o.labelWrap = 0.9f * w;
    }
    if (m.actsOnPress)
        o.onPress = tileAction(t);
    else
        o.onRelease = tileAction(t);
    return plat::newShapeButton(view, o);
}

}  // namespace

void openSquashed(Object* o, float yScale) {
    o->yScale = yScale;
    plat::TweenProps full;
    full.yScale = 1.0f;
    plat::TweenOptions now;
    now.time = 0;
    now.easing = plat::Easing::OutBack;
    plat::rt().transitions().to(o, full, now);
}

void showAudioNotice(const std::function<bool()>& page) {
    plat::rt().system().alert("Инструкция", "В упражнении будет проигрываться аудио - пожалуйста, включите звук.",
                              {"Продолжить"}, [page](int button) {
                                  // Only the button opens the page; the back key or a touch beside the
                                  // dialog leaves the menu as it is.
                                  if (button == 1 && page) page();
                              });
}

BuiltMenu buildSectionMenu(Group* view, const SectionMenu& m) {
    const float w = W(), h = H(), hs = Hs(), t = T();
    BuiltMenu built;

    buildFrame(view);

    // The banner's upper edge lies behind the bar.
    Object* banner = plat::newImage(view, m.banner, w, w / 1.42f);
    banner->alpha = 0.3f;
    banner->anchorY = 0;
    banner->x = w / 2;
    banner->y = t + 0.055f * hs;
    banner->name = "banner";

    // Heading, tiles and notice keep their places while they fit; a heading grown to more lines
    // (a large text size) pushes the tiles down, and what then runs past the screen's foot
    // scrolls, under the bar.
    const float tw = w / 2, th = h / 3.3f, bh = h / 8;
    const bool grid = m.layout == MenuLayout::Grid;
    const float headingTop = 0.17f * h;
    const float headingBottom = m.heading
                                    ? headingTop +
                                          plat::layoutText(m.heading, kHeadingFont, headingSize(m), 0.9f * w).height
                                    : 0;
    const float tilesTop = grid ? 0.5f * h - th / 2 : h / 2.5f;
    const float shift = std::max(0.f, headingBottom - tilesTop);
    const size_t shown = grid ? std::min<size_t>(m.tiles.size(), 4) : m.tiles.size();
    float bottom = grid ? (shown > 2 ? 0.8f * h + th / 2 : 0.5f * h + th / 2) : h / 2.5f + bh * float(shown);
    bottom += shift;
    const float gap = 0.02f * h;
    float noticeTop = 0;
    if (m.notice) {
        const float nh = plat::layoutText(m.notice, kHeadingFont, labelSize(), w / 2.5f).height;
        noticeTop = std::max(0.8f * h - nh / 2, 0.5f * h + th / 2 + shift + gap);
        bottom = std::max(bottom, noticeTop + nh + gap);
    }
    Group* layer = view;
    float dy = 0;  // from the screen's coordinates to the layer's
    bool scrolls = bottom > h + 0.5f;
    if (scrolls) {
        plat::ScrollViewOptions so = scrollUnderBar();
        so.bottomPadding = 0.03f * h;
        plat::ScrollView* sv = plat::newScrollView(view, so);
        sv->name = "menuScroller";
        layer = sv->content();
        dy = -so.top;
    }
    standardBar(view, m.title, colors::menuBar, backTo(m.parent, 350));

    if (m.heading) {
        Object* heading = plat::newText(layer, m.heading, w / 2, headingTop + dy, kHeadingFont, headingSize(m),
                                        0.9f * w, plat::Align::Center);
        heading->anchorY = 0;
        heading->fill = colors::nearWhite;
        heading->name = "heading";
    }

    // In a scrolling menu a tile acts on release, so that a drag over it scrolls instead.
    SectionMenu tiles = m;
    if (scrolls) tiles.actsOnPress = false;
    if (grid) {
        // Each word whole in its tile, at the cost of some of a large text size; the grid's
        // labels keep one size.
        float size = labelSize();
        for (size_t i = 0; i < shown; ++i)
            size = std::min(size, plat::sizeForWholeWords(m.tiles[i].label, kLabelFont, labelSize(), 0.76f * tw,
                                                          labelSize() / plat::textScale()));
        for (size_t i = 0; i < shown; ++i) {
            const MenuTile& tile = m.tiles[i];
            const float cx = (i % 2 == 0) ? w / 4 : 3 * w / 4;
            const float cy = ((i < 2) ? 0.5f * h : 0.8f * h) + shift + dy;
            Group* b = makeTile(layer, tiles, tile, tw, th, "");
            b->x = cx;
            b->y = cy;
            b->name = std::string("tile:") + tile.label;
            openSquashed(b, m.tileSquash);
            built.tiles.push_back(b);

            // The label box starts 12 % in; its right margin matches, so no line runs to the
            // tile's edge. The first line is centred on the tile's middle height.
            const float left = cx - tw / 2 + 0.12f * tw;
            Object* label = plat::newText(layer, tile.label, left, cy, kLabelFont, size, 0.76f * tw,
                                          plat::Align::Left);
            label->anchorX = 0;
            label->anchorY = 0;
            label->y = cy - 0.5f * label->layout().lineHeight;
            label->fill = colors::nearWhite;
            label->name = std::string("label:") + tile.label;
            openSquashed(label, kLabelSquash);
            built.labels.push_back(label);
        }
    } else {
        for (size_t i = 0; i < m.tiles.size(); ++i) {
            const MenuTile& tile = m.tiles[i];
            Group* b = makeTile(layer, tiles, tile, w, bh, tile.label);
            b->x = w / 2;
            b->y = h / 2.5f + bh * (float(i) + 0.5f) + shift + dy;
            b->name = std::string("bar:") + tile.label;
            openSquashed(b, m.tileSquash);
            built.tiles.push_back(b);
        }
    }

    if (m.notice) {
        Object* notice = plat::newText(layer, m.notice, 3 * w / 4, noticeTop + dy, kHeadingFont, labelSize(),
                                       w / 2.5f, plat::Align::Left);
        notice->anchorY = 0;
        notice->fill = colors::nearWhite;
        notice->name = "notice";
    }
    return built;
}

ScreenNeeds sectionMenuNeeds(const SectionMenu& m) {
    ScreenNeeds n = standardBarNeeds(m.title);
    n.pictures.insert(n.pictures.begin(), m.banner);
    std::vector<std::string> labels;
    for (const auto& t : m.tiles) labels.emplace_back(t.label);
    n.texts.push_back({kLabelFont, labelSize(), lettersOf(labels)});
    if (m.heading) n.texts.push_back({kHeadingFont, headingSize(m), lettersOf({m.heading})});
    if (m.notice) n.texts.push_back({kHeadingFont, labelSize(), lettersOf({m.notice})});
    return n;
}

Screen sectionMenuScreen(const char* id, const SectionMenu& m) {
    return {.id = id,
            .parent = m.parent,
            .create = [m](plat::Scene& sc) { buildSectionMenu(sc.view, m); },
            .needs = [m] { return sectionMenuNeeds(m); }};
}

}  // namespace app
