// The diary page: how to keep a diary of panic attacks in a spreadsheet, a picture of the
// table, and a link to a ready-made template.
#include <algorithm>

#include "../content/content.h"
#include "article.h"

namespace app {
namespace {

// The template the button opens is a table file that any spreadsheet program reads.
const char* const kTemplateLabel = "Шаблон таблицы";

void create(plat::Scene& sc) {
    Group* view = sc.view;
    const float w = W(), h = H();
    buildFrame(view);

    // Starts under the bar's lower edge so the content slides out from beneath it.
    plat::ScrollViewOptions so;
    so.left = 0;
    so.top = barBottom() - 20;
    so.width = w;
    so.height = h - so.top;  // ends at the screen's bottom edge, so the button can be reached
    so.topPadding = 0;
    so.bottomPadding = 200;
    plat::ScrollView* scroll = plat::newScrollView(view, so);
    scroll->name = "diaryScroller";

    // 20 units of the content hide under the bar; the paragraph starts just below them.
    Object* text = plat::newText(nullptr, std::string(content::text("diary")), 30, 40, "segoeuil.ttf",
                                 sizeNormal4, w - 60, plat::Align::Left);
    text->anchorX = 0;
    text->anchorY = 0;
    text->fill = {1, 1, 1, 1};
    text->name = "instructions";
    scroll->insert(plat::own(text));

    // The diary kept inside the app, private and offline, right under the text that names it,
    // so that it is on the first screen of every phone.
    plat::ShapeButtonOptions o;
    o.width = 0.45f * w;
    o.height = h / 10;
    o.fillDefault = colors::pinkRed;
    o.fillOver = {colors::pinkRed.r * 0.85f, colors::pinkRed.g * 0.85f, colors::pinkRed.b * 0.85f, 1};
    o.label = "Мой дневник";
    o.fontSize = sizeNormal1;
    o.labelDefault = {1, 1, 1, 1};
    o.labelOver = {1, 1, 1, 0.5f};
    o.onRelease = [](const plat::TouchEvent&) { return myapp.showPage3410(); };
    Group* mine = plat::newShapeButton(scroll->content(), o);
    mine->x = w / 2;
    mine->y = text->y + text->height + 0.03f * h + o.height / 2;
    mine->name = "button:Мой дневник";

    // Taller screens push the table further down, in step with their proportions; never onto
    // the button above it.
    const float top = std::max(0.32f * h + 1500 * (w / h - 0.5f), mine->y + o.height / 2 + 0.03f * h);
    Object* table = plat::newImage(nullptr, "table01.jpg", 2 * w, 1.19f * w);
    table->anchorX = 0;
    table->anchorY = 0;
    table->x = 0.03f * w;
    table->y = top;
    table->name = "table";
    scroll->insert(plat::own(table));

    // Centred on the screen rather than on the twice-as-wide table, so it is in view without
    // scrolling sideways.
    Group* sheet = greenButton(scroll->content(), kTemplateLabel, w / 2,
                               table->y + table->height + 0.04f * h + h / 20,
                               PairAction{nullptr, [](const plat::TouchEvent&) {
                                              playClick();
                                              plat::rt().openURL(settings::diaryTemplateUrl());
                                              return true;
                                          }});
    // The exercises between attacks sit beside the diary.
    Group* practice = roundedButton(scroll->content(), "Моя практика", colors::section3dark,
                                    sheet->y + h / 20 + 0.03f * h, 0.6f * w,
                                    [](const plat::TouchEvent&) { return myapp.showPage361(); });
    practice->name = "button:Моя практика";

    standardBar(view, "Дневник регистрации ПА", colors::section3, backTo("menu3-1", 350));
}

ScreenRegistrar reg("page3-4", [] { return plat::SceneHandlers{create, nullptr, nullptr, nullptr}; });

}  // namespace
}  // namespace app
