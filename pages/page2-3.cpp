// Specialist help: a heading, a short paragraph and two links to outside sites.
#include "../content/content.h"
#include "article.h"

namespace app {
namespace {

const char* const kParent = "menu2-1";
const char* const kTitle = "Помощь специалиста";
float headingSize() { return sizeHeader2; }
float bodySize() { return 0.7f * sizeNormal1; }
float bodyWrap() { return 0.9f * W(); }
float linkSize() { return sizeHeader3; }

// A full-width strip whose label names the site; it opens the address when released over it.
Group* siteButton(Group* view, const std::string& domain, const std::string& url, float cy, float height) {
    const Color slate{0.20f, 0.28f, 0.33f, 1};
    Group* b = linkButton(view, domain, url, cy, {height, fonts::black, linkSize(), slate, slate});
    b->name = "link:" + domain;
    return b;
}

void create(plat::Scene& sc) {
    Group* view = sc.view;
    const float w = W(), h = H();
    buildFrame(view);
    standardBar(view, kTitle, colors::section2, backTo(kParent, 250));

    Object* heading = plat::newText(view, "Помощь специалиста при ПА", w / 2, barBottom() + 0.04f * h,
                                    fonts::thin, headingSize(), 0.9f * w, plat::Align::Center);
    heading->anchorY = 0;
    heading->fill = {1, 1, 1, 1};
    heading->name = "heading";

    Object* body = plat::newText(view, std::string(content::text("page2-3")), 0.05f * w,
                                 heading->y + heading->height + 0.03f * h, fonts::light, bodySize(), bodyWrap(),
                                 plat::Align::Left);
    body->anchorX = 0;
    body->anchorY = 0;
    body->fill = {1, 1, 1, 1};
    body->name = "body";

    const float bh = 0.1f * Hs(), gap = 0.015f * h;
    const float first = body->y + body->height + 0.05f * h + bh / 2;
    siteButton(view, settings::psychologistDomain, settings::psychologistUrl, first, bh);
    siteButton(view, settings::makerDomain, settings::makerUrl, first + bh + gap, bh);
}

ScreenNeeds needs() {
    ScreenNeeds n = standardBarNeeds(kTitle);
    n.texts.push_back({fonts::thin, headingSize()});
    n.texts.push_back({fonts::light, bodySize()});
    n.texts.push_back({fonts::black, linkSize()});
    n.blocks = {{std::string(content::text("page2-3")), fonts::light, bodySize(), bodyWrap()}};
    return n;
}

ScreenRegistrar reg({.id = "page2-3", .parent = kParent, .create = create, .needs = needs});

}  // namespace
}  // namespace app
