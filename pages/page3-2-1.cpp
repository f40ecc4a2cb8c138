// Attention training: a picture, an invitation, and a guided narration under "Старт"/"Стоп".
#include <algorithm>

#include "../app/app.h"
#include "../platform/channels.h"
#include "../platform/services.h"

namespace app {

namespace {

const char* const kParent = "menu3-3";
const char* const kTitle = "Техника 1";
const char* const kPicture = "ghostaudio.png";
const char* const kNarration = "trenirovkavovne.mp3";
const char* const kStart = "Старт";
const char* const kStop = "Стоп";
const char* const kInvitation =
    "Умение переключать внимание с внутренних переживаний на внешние факторы  "
    "и обратно помогает справиться ПА. Начнем тренировку?";
float invitationSize() { return sizeNormal1 / 1.3f; }
float invitationWrap() { return 0.8f * W(); }

plat::SoundHandle trenirovkavovne;
int voiceplay01 = 0;

bool start(const plat::TouchEvent&) {
    auto& r = plat::rt();
    r.system().setIdleTimer(false);
    // A fresh stream on every press: a press while the narration plays starts it over from the
    // beginning, which is what a Start button promises. The earlier stream is released once
    // the channel lets go of it.
    trenirovkavovne = r.audio().loadStream(kNarration);
    voiceplay01 = r.audio().play(trenirovkavovne, 3, 0);
    return true;
}

bool stop(const plat::TouchEvent&) {
    auto& r = plat::rt();
    r.system().setIdleTimer(true);
    r.audio().stopAll();
    return true;
}

void create(plat::Scene& sc) {
    Group* view = sc.view;
    const float w = W(), h = H();
    buildFrame(view);

    float pw = w, ph = w / 1.36f;
    Object* picture = plat::newImage(view, kPicture, pw, ph);
    picture->x = w / 2;
    picture->y = h / 2;
    picture->name = "picture";

    Object* invitation = plat::newText(view, kInvitation, w / 2, h / 2 - ph / 2 - 0.02f * h, fonts::light,
                                       invitationSize(), invitationWrap(), plat::Align::Center);
    invitation->anchorY = 1;
    invitation->name = "invitation";
    // An invitation grown taller (a large text size) starts under the bar, and the picture
    // gives up the room it needs between it and the buttons.
    const float gap = 0.02f * h, top = barBottom() + gap;
    if (invitation->y - invitation->height < top) {
        invitation->y = top + invitation->height;
        const float room = 0.75f * h - gap - (invitation->y + gap);
        const float k = std::clamp(room / ph, 0.f, 1.f);
        picture->width = pw * k;
        picture->height = ph * k;
        picture->y = invitation->y + gap + picture->height / 2;
    }

    standardBar(view, kTitle, colors::section3, [](const plat::TouchEvent& e) {
        plat::rt().system().setIdleTimer(true);
        return backTo(kParent, 250)(e);
    });

    pairedButtons(view, kStart, kStop, {nullptr, start}, {nullptr, stop}, 0.4f, false);
}

void hide(plat::Scene&) {
    if (voiceplay01) plat::rt().audio().stop(voiceplay01);
}

// At each visit, before the screen is built.
void visit() {
    plat::setTheme(myapp.theme);
    trenirovkavovne.reset();
    voiceplay01 = 0;
}

ScreenNeeds needs() {
    ScreenNeeds n = standardBarNeeds(kTitle);
    n.pictures.push_back(kPicture);
    n.streams = {kNarration};
    n.texts.push_back({fonts::light, pairedLabelSize(), lettersOf({kStart, kStop})});
    n.texts.push_back({fonts::light, invitationSize(), lettersOf({kInvitation})});
    n.blocks = {{kInvitation, fonts::light, invitationSize(), invitationWrap()}};
    return n;
}

ScreenRegistrar reg(
    {.id = "page3-2-1", .parent = kParent, .visit = visit, .create = create, .hide = hide, .needs = needs});

}  // namespace
}  // namespace app
