// Settings: the choices that change how the app looks and moves, one block per row (its name,
// what it does, and a button that moves to the next choice). The rows come from the settings
// registry (app/prefs.h), so a setting is added where its code is, not here.
#include <algorithm>
#include <memory>

#include "../app/app.h"
#include "../platform/scenes.h"
#include "../platform/services.h"

namespace app {

namespace {

// Builds the page from settingRows() and knows no setting by name. For each row, build draws the
// name, the description, a note if there is one, and a button with the present choice. A tap finds
// the choice after the present one, passes it to chooseSetting, and then either has the whole
// screen rebuilt or changes the button's label in place. needs walks the same rows, so letters are
// asked for every label a tap can bring up.
const char* const kParent = "page5-1";
const char* const kTitle = "Настройки";
const char* const kNotSavedTitle = "Настройка не сохранена";
const char* const kNotSavedMessage =
    "Выбор действует, пока приложение открыто, но записать его не удалось. При следующем запуске "
    "будет прежняя настройка.";
const char* const kUnreadable =
    "Сохранённые настройки не удалось прочитать, поэтому сейчас действуют обычные. Файл с ними не "
    "тронут.";

float headingSize() { return sizeNormal1; }
float textSize() { return sizeNormal4; }
// Leaves 0.07 of the width free on both sides: 860 of 1000, the same as the buttons' 0.86.
float wrap() { return W() - 2 * 0.07f * W(); }

// A value that matches none of the row's choices gives the name alone.
std::string choiceLabel(const SettingRow& row, const plat::json& v) {
    for (auto& c : row.choices)
        if (c.value == v) return row.name + ": " + c.label;
    return row.name;
}

void build(Group* view) {
    const float w = W(), h = H();
    buildFrame(view, colors::light);

    plat::ScrollViewOptions so = scrollUnderBar();
    so.scrollHeight = h - barBottom();
    so.bottomPadding = 100;
    plat::ScrollView* scroll = plat::newScrollView(view, so);
    scroll->name = "settingsScroller";

    float y = 0.04f * h;
    // Moves y past the text by its laid-out height, so a wrapped paragraph pushes down all that
    // follows it.
    auto paragraph = [&](const std::string& text, const std::string& font, float size) {
        Object* t = plat::newText(nullptr, text, 0.07f * w, y, font, size, wrap(), plat::Align::Left);
        t->anchorX = 0;
        t->anchorY = 0;
        t->fill = colors::base;
        scroll->insert(plat::own(t));
        y += t->height + 0.015f * h;
    };
    if (settingsUnreadable()) {
        paragraph(kUnreadable, fonts::light, textSize());
        y += 0.02f * h;
    }

    for (const SettingRow* row : settingRows()) {
        paragraph(row->name, fonts::black, headingSize());
        paragraph(row->about, fonts::light, textSize());
        if (row->note) {
            const std::string note = row->note();
            if (!note.empty()) paragraph(note, fonts::light, textSize());
        }

        plat::ShapeButtonOptions bo;
        bo.shape = plat::Shape::RoundedRect;
        bo.width = 0.86f * w;
        bo.height = h / 12;
        bo.cornerRadius = bo.height / 2;
        bo.fillDefault = colors::base;
        bo.fillOver = colors::pressed;
        bo.label = choiceLabel(*row, settingChoice(*row));
        bo.font = fonts::light;
        bo.fontSize = headingSize();
        bo.labelDefault = {1, 1, 1, 1};
        bo.labelOver = {1, 1, 1, 0.6f};
        // The handler is made before its button, so it shares this holder, which is filled once
        // the button and its label exist.
        auto label = std::make_shared<Object*>(nullptr);
        bo.onRelease = [row, label](const plat::TouchEvent&) {
            playClick();
            // The next choice, round to the first.
            const plat::json now = settingChoice(*row);
            size_t at = 0;
            while (at < row->choices.size() && row->choices[at].value != now) ++at;
            // With three choices, the last (2) leads to (2 + 1) % 3 = 0, the first. The remainder
            // needs a row to have at least one choice.
            const plat::json next = row->choices[(at + 1) % row->choices.size()].value;
            const bool kept = chooseSetting(*row, next);
            if (row->relayout)
                plat::rt().scenes().rebuildCurrent();  // laid out again with what it set
            else if (*label)
                (*label)->setText(choiceLabel(*row, next));
            // The choice is in force even when it was not written, so the page shows it first and
            // the alert follows.
            if (!kept) plat::rt().system().alert(kNotSavedTitle, kNotSavedMessage, {"Понятно"}, nullptr);
            return true;
        };
        Group* button = plat::newShapeButton(scroll->content(), bo);
        button->x = w / 2;
        // A label that wraps (large text) makes the button taller than asked: it goes under the text.
        const float bh = std::max(bo.height, button->screenBounds().h);
        // y is set to the button's centre, hence half the height: a button 240 tall on a screen of
        // 2000 is centred 130 below the running y, and the next row starts 360 below it.
        button->y = y + bh / 2 + 0.005f * h;
        button->name = "setting:" + row->key;
        *label = plat::buttonLabel(button);
        y += bh + 0.06f * h;
    }
    // Never less than the visible area: rows ending at 900 in an area of 1500 give 1500, and those
    // ending at 2300 give 2300.
    scroll->setScrollHeight(std::max(y, h - barBottom()));

    standardBar(view, kTitle, colors::about, backTo(kParent, 250));
}

void create(plat::Scene& sc) { build(sc.view); }

ScreenNeeds needs() {
    ScreenNeeds n = standardBarNeeds(kTitle);
    std::vector<std::string> names, texts{kUnreadable}, buttons;
    for (const SettingRow* row : settingRows()) {
        n.blocks.push_back({row->about, fonts::light, textSize(), wrap()});
        names.push_back(row->name);
        texts.push_back(row->about);
        if (row->note) texts.push_back(row->note());
        for (auto& c : row->choices) buttons.push_back(choiceLabel(*row, c.value));
    }
    n.texts.push_back({fonts::black, headingSize(), lettersOf(names)});
    n.texts.push_back({fonts::light, textSize(), lettersOf(texts)});
    n.texts.push_back({fonts::light, headingSize(), lettersOf(buttons)});
    return n;
}

ScreenRegistrar reg({.id = "page5-2", .parent = kParent, .create = create, .needs = needs});

}  // namespace
}  // namespace app
