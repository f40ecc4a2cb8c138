// What a first visit would otherwise do on the tap: decode the screen's pictures and the sounds
// it loads whole, rasterise the letters of its text styles. Each screen, once built, queues that
// work for the screens one tap away, and the idle loop does it in small slices.
#include "prepare.h"

#include <algorithm>
#include <cstdio>

#include "../content/content.h"
#include "../pages/breathing.h"
#include "../pages/practice_ui.h"
#include "../platform/text_layout.h"
#include "app.h"
#include "practice.h"

namespace app {

namespace {

const char* const kLight = "segoeuil.ttf";
const char* const kBlack = "seguibl.ttf";
const char* const kThin = "HelveticaNeueCyr-UltraLight.ttf";
const char* const kItalic = "seguisli.ttf";

// The screens a tap leads to besides their parent's children and the parent itself.
const std::map<std::string, std::vector<std::string>> kAlsoLeadsTo = {
    {"page2-2-0", {"page2-2"}},        // "forward" on the intro
    {"page3-3", {"page4-2"}},          // "Мои карточки"
    {"page3-5", {"menu2-1"}},          // the game lost
    {"page3-4", {"page3-6"}},          // «Моя практика» beside the diary
    {"page3-6", {"page3-4-1"}},        // the diary from the practice hub
    {"page3-6-2-1", {"page3-6-2-2"}},  // the exercises once the check is saved
    {"page3-6-2-2", {"page3-6-2-1"}},  // the check, to review
};

// The bar titles too long for the usual size: drawn smaller, their letters are another size.
const std::map<std::string, const char*> kLongTitles = {
    {"menu3-2", "Дыхательные техники"},      {"menu3-3", "Работа с вниманием"},
    {"menu4-1", "Во время приступа"},        {"page2-1", "Замкнутый круг ПА"},
    {"page2-2-0", "Реакция «бей или беги»"}, {"page2-2", "Реакция «бей или беги»"},
    {"page2-3", "Помощь специалиста"},       {"page3-3", "Совладающие карточки"},
    {"page3-4", "Дневник регистрации ПА"},   {"page3-6-2", "Ощущения без страха"},
    {"page3-6-2-1", "Проверка здоровья"},    {"page3-6-2-3", "Ощущения без страха"},
};

std::vector<std::string> breathingPictures() {
    return {"Lungs01.png", "Lungs02.png", "Lungs03.png", "images/dynamic.png", "images/backbutton8_white.png"};
}

std::vector<TextStyle> breathingTexts(float closeLabel) {
    return {{kLight, 0.03f * Hs()},
            {kLight, sizeNormal1},
            {kLight, sizeNormal1 / 1.3f},
            {kThin, closeLabel * sizeHeader1}};
}

std::vector<TextStyle> sectionMenuTexts(float headingScale) {
    return {
        {kLight, 0.03f * Hs()}, {kBlack, sizeHeader3}, {kThin, headingScale * sizeHeader1}, {kThin, sizeHeader3}};
}

}  // namespace

const std::string& preparedLetters() {
    static const std::string letters =
        "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя0123456789.,!?«»–—-:;()% L";
    return letters;
}

std::vector<std::string> leadsTo(const std::string& id) {
    std::vector<std::string> out;
    for (auto& other : sceneIds())
        if (other != id && other != "menu" && backTarget(other) == id) out.push_back(other);
    auto also = kAlsoLeadsTo.find(id);
    if (also != kAlsoLeadsTo.end())
        for (auto& other : also->second)
            if (std::find(out.begin(), out.end(), other) == out.end()) out.push_back(other);
    // Back last: the parent was shown before, so its pictures are usually at hand already.
    if (id != "menu") {
        std::string parent = backTarget(id);
        if (std::find(out.begin(), out.end(), parent) == out.end()) out.push_back(parent);
    }
    return out;
}

ScreenNeeds needsOf(const std::string& id) {
    const std::string back = "images/backbutton8_white.png";
    const TextStyle title{kLight, 0.03f * Hs()};
    ScreenNeeds n;
    if (id == "menu") {
        n.pictures = {"image01.jpg", "help01.png", "help01-press.png", "images/sendToButton.png",
                      "images/sendToButtonOver.png"};
        n.texts = {title, {kThin, 0.95f * sizeHeader1}, {kBlack, sizeHeader2}};
    } else if (id == "menu1-1" || id == "menu4-1") {
        n.pictures = {"image02.jpg", back};
        n.texts = sectionMenuTexts(1);
    } else if (id == "menu2-1") {
        n.pictures = {"image03.jpg", back};
        n.texts = sectionMenuTexts(1);
    } else if (id == "menu3-1") {
        n.pictures = {"image04.jpg", back};
        n.texts = {title, {kBlack, sizeHeader3}, {kLight, sizeHeader3}};
    } else if (id == "menu3-2") {
        n.pictures = {"image01.jpg", back};
        n.texts = sectionMenuTexts(0.9f);
    } else if (id == "menu3-3") {
        n.pictures = {"image01.jpg", back};
        n.texts = sectionMenuTexts(0.8f);
    } else if (id == "page1-1" || id == "page1-2" || id == "page1-3") {
        n.pictures = {back};
        n.texts = {title, {kThin, sizeHeader4}, {kLight, sizeNormal4}};
    } else if (id == "page2-1") {
        n.pictures = {back, "arrow01.png", "arrow02.png"};
        for (const char* d : {"01", "02", "03", "04", "05", "06"})
            n.pictures.push_back(std::string("diagramm") + d + ".png");
        for (int b : {1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 16})
            n.pictures.push_back("balloon" + std::string(b < 10 ? "0" : "") + std::to_string(b) + ".png");
        n.streams = {"zamknutykrug.mp3"};
        n.texts = {title};
    } else if (id == "page2-2-0") {
        n.pictures = {back, "images/fwdbutton_white.png"};
        n.streams = {"beyilibegi.mp3"};
        n.texts = {title, {kThin, introHeadingSize()}, {kLight, sizeNormal4}, {kLight, sizeNormal1}};
    } else if (id == "page2-2") {
        n.pictures = {back, "woman-body01.png", "circle01.png", "images/dynamic.png"};
        for (int k = 1; k <= 13; ++k)
            if (k != 5) n.sounds.push_back("tochka" + std::to_string(k) + ".mp3");
        const float textSize = (W() / H() >= 0.62f ? 0.86f : 0.95f) * sizeNormal1;
        n.texts = {title, {kItalic, textSize}, {kThin, 0.6f * sizeHeader1}};
    } else if (id == "page2-3") {
        n.pictures = {back};
        n.texts = {title, {kThin, sizeHeader2}, {kLight, 0.7f * sizeNormal1}, {kBlack, sizeHeader3}};
    } else if (id == "page3-1-1") {
        n.pictures = breathingPictures();
        n.sounds = {"444.mp3", "444text.mp3"};
        n.texts = breathingTexts(0.9f);
    } else if (id == "page3-1-2") {
        n.pictures = breathingPictures();
        n.sounds = {"711.mp3", "711text.mp3"};
        n.texts = breathingTexts(0.6f);
    } else if (id == "page3-1-3") {
        n.pictures = breathingPictures();
        n.sounds = {"delay7.mp3", "delay7text.mp3"};
        n.texts = breathingTexts(0.6f);
    } else if (id == "page3-2-1") {
        n.pictures = {back, "ghostaudio.png"};
        n.streams = {"trenirovkavovne.mp3"};
        n.texts = {title, {kLight, sizeNormal1}, {kLight, sizeNormal1 / 1.3f}};
    } else if (id == "page3-3") {
        n.pictures = {back, "shadow01.png"};
        n.texts = {title, {kLight, sizeNormal1}, {kLight, 0.8f * sizeNormal1}, {kLight, 0.8f * sizeHeader4}};
    } else if (id == "page3-4") {
        n.pictures = {back, "table01.jpg"};
        n.texts = {title, {kLight, sizeNormal1}, {kLight, sizeNormal4}};
    } else if (id == "page3-4-1") {
        n.pictures = {back};
        n.texts = {title, {kBlack, sizeNormal4}, {kLight, sizeNormal4}, {kLight, sizeNormal1}};
    } else if (id == "page3-4-2") {
        n.pictures = {back};
        n.texts = {title, {kLight, sizeNormal4}, {kLight, sizeNormal1}};
    } else if (id == "page3-6") {
        n.pictures = {back};
        n.texts = {title, {kLight, sizeNormal4}, {kBlack, sizeNormal4}};
    } else if (id == "page3-6-2") {
        n.pictures = {back, "praktika-volna.png"};
        n.texts = {title, {kLight, sizeNormal4}, {kLight, sizeNormal1}};
    } else if (id == "page3-6-2-1") {
        n.pictures = {back};
        n.texts = {title, {kLight, sizeNormal4}, {kLight, sizeNormal1}};
    } else if (id == "page3-6-2-2" || id == "page3-6-2-3") {
        // Cards, headings, the buttons and the chart's figures.
        n.pictures = {back};
        n.texts = {title,
                   {kLight, sizeNormal4},
                   {kBlack, sizeNormal4},
                   {kBlack, sizeNormal1},
                   {kLight, sizeNormal1},
                   {kLight, 0.7f * sizeNormal4}};
        if (id == "page3-6-2-3") n.sounds = {"praktika-nachalo.mp3", "praktika-10.mp3", "praktika-konec.mp3"};
    } else if (id == "page3-5") {
        // The game opens at 50 %: the level shown and the two one answer can lead to; the
        // game keeps the neighbours of each new level ready as it goes.
        n.pictures = {back, "equalizer.png", "50%.png", "45%.png", "55%.png"};
        n.texts = {title, {kBlack, 0.7f * sizeHeader1}, {kLight, 1.2f * sizeHeader2}, {kLight, sizeNormal1}};
    } else if (id == "page4-1") {
        n.pictures = {back};
        n.streams = {"audiotabletka.mp3"};
        n.texts = {title, {kLight, sizeNormal4}};
    } else if (id == "page4-2") {
        n.pictures = {back};
        n.texts = {title, {kLight, sizeNormal1}};
    } else if (id == "page5-1") {
        n.pictures = {back};
        n.texts = {title, {kLight, sizeNormal1}, {kLight, sizeNormal4}};
    }
    // The long texts, laid out as the screens lay them out.
    const float w = W();
    if (id == "page1-1" || id == "page1-2" || id == "page1-3" || id == "page2-2-0")
        n.blocks = {{std::string(content::text(id)), kLight, sizeNormal4, w / 1.13f}};
    else if (id == "page2-2")
        for (int k = 1; k <= 12; ++k) {
            char text[16];
            std::snprintf(text, sizeof text, "bodymap%02d", k);
            n.blocks.push_back({std::string(content::text(text)), kItalic, n.texts[1].size, w / 1.2f});
        }
    else if (id == "page2-3")
        n.blocks = {{std::string(content::text("page2-3")), kLight, 0.7f * sizeNormal1, 0.9f * w}};
    else if (auto* t = breathing::techniqueOf(id))
        n.blocks = {{t->instruction, kLight, sizeNormal1 / 1.3f, 0.8f * w},
                    {t->rhythm, kLight, sizeNormal1, 0.8f * w}};
    else if (id == "page3-2-1")
        n.blocks = {{kAttentionInvitation, kLight, sizeNormal1 / 1.3f, 0.8f * w}};
    else if (id == "page3-4-1")  // as it opens on an empty diary; a full one lists short lines
        n.blocks = {{kDiaryEmptyNotice, kLight, sizeNormal1, 0.85f * Ws()}};
    else if (id == "page3-3")  // the first card's answer, laid out hidden as the browser opens
        n.blocks = {{content::copingCards[0].answer, kLight, sizeNormal1, 0.8f * w}};
    else if (id == "page3-6")
        n.blocks = {{kPracticeIntro, kLight, sizeNormal4, practice_ui::column()}};
    else if (id == "page3-6-2")
        n.blocks = {{practice_ui::kExposureWhy, kLight, sizeNormal4, practice_ui::column()}};
    else if (id == "page3-6-2-1")
        n.blocks = {{practice_ui::kSafetyIntro, kLight, sizeNormal4, practice_ui::column()},
                    {practice_ui::kSafetyHidden, kLight, sizeNormal4, practice_ui::column()}};
    else if (id == "page3-6-2-2")
        n.blocks = {{practice_ui::kFirstRound, kLight, sizeNormal4, practice_ui::column()}};
    else if (id == "page3-6-2-3") {
        // The exercise chosen, or the notice of one not allowed yet.
        const auto& e = practice::exercises()[size_t(practice::currentExercise) % practice::exercises().size()];
        n.blocks = {{e.how, kLight, sizeNormal4, practice_ui::column()},
                    {practice_ui::kVoiceNote, kLight, sizeNormal4, practice_ui::column()},
                    {practice_ui::kHiddenNotice, kLight, sizeNormal4, practice_ui::column()}};
    } else if (id == "page3-4")
        n.blocks = {{std::string(content::text("diary")), kLight, sizeNormal4, w - 60}};
    else if (id == "page4-1")
        n.blocks = {{std::string(content::text("audiotablet")), kLight, sizeNormal4, w / 1.13f}};
    else if (id == "page5-1")
        n.blocks = {{std::string(content::text("about")), kLight, sizeNormal4, w / 1.13f}};
    auto longTitle = kLongTitles.find(id);
    // A title at a size of its own: only its letters, which keeps the atlases for the rest.
    if (longTitle != kLongTitles.end())
        n.texts.push_back({kLight, standardTitleSize(longTitle->second), longTitle->second});
    return n;
}

void queueNeeds(const std::string& id) {
    auto& r = plat::rt();
    ScreenNeeds n = needsOf(id);
    r.preloadImages(n.pictures);
    r.preloadSounds(n.sounds);
    r.preloadSounds(n.streams, true);
    for (auto& t : n.texts) r.preloadGlyphs(t.font, t.size, t.letters.empty() ? preparedLetters() : t.letters);
    for (auto& b : n.blocks) r.preloadTask([b] { plat::layoutText(b.text, b.font, b.size, b.wrapWidth); });
}

void prepareNeighbours(const std::string& id) {
    // The needs are found in idle time too: fitting a long title measures it at several sizes.
    for (auto& next : leadsTo(id)) plat::rt().preloadTask([next] { queueNeeds(next); });
}

}  // namespace app
