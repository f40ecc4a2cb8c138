// Specialist help: a heading, a short paragraph and two links to outside sites.
#include "../content/content.h"
#include "article.h"

namespace app {
namespace {

// A full-width strip whose label names the site; it opens the address when released over it.
Group* siteButton(Group* view, const std::string& domain, const std::string& url, float cy, float height) {
    const Color slate{0.20f, 0.28f, 0.33f, 1};
    Group* b = linkButton(view, domain, url, cy, {height, "seguibl.ttf", sizeHeader3, slate, slate});
    b->name = "link:" + domain;
    return b;
}

void create(plat::Scene& sc) {
    Group* view = sc.view;
    const float w = W(), h = H();
    buildFrame(view);
    standardBar(view, "Помощь специалиста", colors::section2, backTo("menu2-1", 250));

    Object* heading = plat::newText(view, "Помощь специалиста при ПА", w / 2, barBottom() + 0.04f * h,
                                    "HelveticaNeueCyr-UltraLight.ttf", sizeHeader2, 0.9f * w, plat::Align::Center);
    heading->anchorY = 0;
    heading->fill = {1, 1, 1, 1};
    heading->name = "heading";

    Object* body = plat::newText(view, std::string(content::text("page2-3")), 0.05f * w,
                                 heading->y + heading->height + 0.03f * h, "segoeuil.ttf", 0.7f * sizeNormal1,
                                 0.9f * w, plat::Align::Left);
    body->anchorX = 0;
    body->anchorY = 0;
    body->fill = {1, 1, 1, 1};
    body->name = "body";

    const float bh = 0.1f * Hs(), gap = 0.015f * h;
    const float first = body->y + body->height + 0.05f * h + bh / 2;
    siteButton(view, settings::psychologistDomain, settings::psychologistUrl, first, bh);
    siteButton(view, settings::makerDomain, settings::makerUrl, first + bh + gap, bh);
}

ScreenRegistrar reg("page2-3", [] { return plat::SceneHandlers{create, nullptr, nullptr, nullptr}; });

}  // namespace
}  // namespace app
