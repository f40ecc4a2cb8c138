// The diary page: how to keep a diary of panic attacks in a spreadsheet, a picture of the
// table, and a link to a ready-made template.
#include <algorithm>

#include "../content/content.h"
#include "../platform/services.h"
#include "article.h"

namespace app {
namespace {

// The template the button opens is a table file that any spreadsheet program reads.
const char* const kTemplateLabel = "Шаблон таблицы";
const char* const kParent = "menu3-1";
const char* const kTitle = "Дневник регистрации ПА";
const char* const kTable = "table01.jpg";
const char* const kPractice = "page3-6";
const char* const kMine = "Мой дневник";
const char* const kPracticeLabel = "Моя практика";
float textSize() { return sizeNormal4; }
float textWrap() { return W() - 60; }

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
    Object* text = plat::newText(nullptr, std::string(content::text("diary")), 30, 40, fonts::light, textSize(),
                                 textWrap(), plat::Align::Left);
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
    o.label = kMine;
    o.fontSize = pairedLabelSize();
    o.labelDefault = {1, 1, 1, 1};
    o.labelOver = {1, 1, 1, 0.5f};
    o.onRelease = [](const plat::TouchEvent&) { return show("page3-4-1"); };
    Group* mine = plat::newShapeButton(scroll->content(), o);
    mine->x = w / 2;
    mine->y = text->y + text->height + 0.03f * h + o.height / 2;
    mine->name = std::string("button:") + kMine;

    // Taller screens push the table further down, in step with their proportions; never onto
    // the button above it.
    const float top = std::max(0.32f * h + 1500 * (w / h - 0.5f), mine->y + o.height / 2 + 0.03f * h);
    Object* table = plat::newImage(nullptr, kTable, 2 * w, 1.19f * w);
    table->anchorX = 0;
    table->anchorY = 0;
    table->x = 0.03f * w;
    table->y = top;
    table->name = "table";
    table->role = plat::Role::Picture;
    table->label =
        "Образец дневника: таблица из пяти столбцов — дата, ситуация, мысли, эмоции и заменяющие мысли. "
        "Первая запись: 12 марта, 8:40; в метро, поезд остановился в тоннеле; мысли: «Я задохнусь, мне "
        "станет плохо, никто не поможет»; страх на 8 из 10, тревога; заменяющие мысли: «Это адреналин, "
        "воздуха в вагоне достаточно, паническая атака пройдёт через несколько минут». Вторая запись: "
        "14 марта, 19:20; дома, смотрю фильм, сердце вдруг забилось чаще; мысли: «У меня инфаркт, я сейчас "
        "умру»; страх на 9 из 10, паника; заменяющие мысли: «Сердце проверено, оно бьётся чаще от "
        "адреналина, как при беге. Приступ пройдёт сам».";
    scroll->insert(plat::own(table));

    // Centred on the screen rather than on the twice-as-wide table, so it is in view without
    // scrolling sideways.
    Group* sheet = greenButton(scroll->content(), kTemplateLabel, w / 2,
                               table->y + table->height + 0.04f * h + h / 20,
                               PairAction{nullptr, [](const plat::TouchEvent&) {
                                              playClick();
                                              plat::rt().system().openURL(settings::diaryTemplateUrl());
                                              return true;
                                          }});
    sheet->role = plat::Role::Link;  // it opens the template's page
    // The exercises between attacks sit beside the diary.
    Group* practice = roundedButton(scroll->content(), kPracticeLabel, colors::section3dark,
                                    sheet->y + h / 20 + 0.03f * h, 0.6f * w,
                                    [](const plat::TouchEvent&) { return show(kPractice); });
    practice->name = std::string("button:") + kPracticeLabel;

    standardBar(view, kTitle, colors::section3, backTo(kParent, 350));
}

ScreenNeeds needs() {
    ScreenNeeds n = standardBarNeeds(kTitle);
    n.pictures.push_back(kTable);
    const std::string text(content::text("diary"));
    n.texts.push_back({fonts::light, pairedLabelSize(), lettersOf({kMine, kTemplateLabel, kPracticeLabel})});
    n.texts.push_back({fonts::light, textSize(), lettersOf({text})});
    n.blocks = {{text, fonts::light, textSize(), textWrap()}};
    return n;
}

ScreenRegistrar reg({.id = "page3-4", .parent = kParent, .alsoLeadsTo = {kPractice}, .create = create, .needs = needs});

}  // namespace
}  // namespace app
