/*
 * Builds the reading pages of section 01 and describes them as screens. The screen's id also
 * selects the article's text, which is fetched once for the list of needs and again when the page
 * is created. Both paths share the size and wrap helpers below, so what is prepared matches what
 * is drawn. The bar is added after the scroller so that the text passes beneath it.
 */
#include "article.h"

#include "../content/content.h"

namespace app {

namespace {

const char* const kParent = "menu1-1";
float headingSize() { return sizeHeader4; }
float bodySize() { return sizeNormal4; }
float bodyWrap() { return W() / 1.13f; }

}  // namespace

Article buildArticle(Group* view, const std::string& title, const std::string& heading, std::string_view body) {
    const float w = W();
    Article a;
    buildFrame(view);

    // Ends at the screen's bottom edge, so the end of the text plus the room below it can be
    // scrolled fully into view on any screen height.
    plat::ScrollViewOptions so = scrollUnderBar();
    so.bottomPadding = 200;
    so.backgroundColor = colors::light;
    a.scroller = plat::newScrollView(view, so);
    a.scroller->name = "articleScroller";

    const float side = w / 9, top = 40;
    // Created without a parent, then handed over to the scroller by the insert below; the heading
    // and body follow the same pattern.
    a.marker = plat::newRect(nullptr, 0, top, side, side);
    a.marker->anchorX = 0;
    a.marker->anchorY = 0;
    a.marker->fill = colors::base;
    a.marker->name = "marker";
    a.scroller->insert(plat::own(a.marker));

    // Starts at about 0.146 w, just right of the marker, and wraps at 0.8 w, so it ends near 0.946
    // w.
    a.heading = plat::newText(nullptr, heading, side + 0.035f * w, top, fonts::thin, headingSize(), 0.8f * w,
                              plat::Align::Left);
    a.heading->anchorX = 0;
    a.heading->anchorY = 0;
    a.heading->fill = colors::base;
    a.heading->name = "heading";
    a.scroller->insert(plat::own(a.heading));

    // Same top as the heading: the body's own leading line breaks carry its text below it.
    const float wrap = bodyWrap();
    // Centres the column: the wrap is about 0.885 w, which leaves some 0.058 w on either side.
    a.body = plat::newText(nullptr, std::string(body), (w - wrap) / 2, top, fonts::light, bodySize(), wrap,
                           plat::Align::Left);
    a.body->anchorX = 0;
    a.body->anchorY = 0;
    a.body->fill = {0, 0, 0, 1};
    a.body->name = "body";
    keepTextBelow(a.heading, a.body);
    a.scroller->insert(plat::own(a.body));

    a.bar = standardBar(view, title, colors::section1, backTo(kParent, 250));
    return a;
}

Screen articleScreen(const char* id, const char* title, const char* heading) {
    // The handlers copy the pointers, not the characters, so id, title and heading must outlive
    // the screen, as string literals do.
    return {.id = id,
            .parent = kParent,
            .create = [=](plat::Scene& sc) { buildArticle(sc.view, title, heading, content::text(id)); },
            .needs =
                [=] {
                    ScreenNeeds n = standardBarNeeds(title);
                    const std::string body(content::text(id));
                    n.texts.push_back({fonts::thin, headingSize(), lettersOf({heading})});
                    n.texts.push_back({fonts::light, bodySize(), lettersOf({body})});
                    n.blocks = {{body, fonts::light, bodySize(), bodyWrap()}};
                    return n;
                }};
}

}  // namespace app
