// Attention training: a picture, an invitation, and a guided narration under "Старт"/"Стоп".
#include "../app/app.h"

namespace app {

const char* const kAttentionInvitation =
    "Умение переключать внимание с внутренних переживаний на внешние факторы  "
    "и обратно помогает справиться ПА. Начнем тренировку?";

namespace {

plat::SoundHandle trenirovkavovne;
int voiceplay01 = 0;

bool start(const plat::TouchEvent&) {
    auto& r = plat::rt();
    r.setIdleTimer(false);
    // A fresh stream on every press: a press while the narration plays starts it over from the
    // beginning, which is what a Start button promises. The earlier stream is released once
    // the channel lets go of it.
    trenirovkavovne = r.loadStream("trenirovkavovne.mp3");
    voiceplay01 = r.play(trenirovkavovne, 3, 0);
    return true;
}

bool stop(const plat::TouchEvent&) {
    auto& r = plat::rt();
    r.setIdleTimer(true);
    r.stopAll();
    return true;
}

void create(plat::Scene& sc) {
    Group* view = sc.view;
    const float w = W(), h = H();
    buildFrame(view);

    const float ph = w / 1.36f;
    Object* picture = plat::newImage(view, "ghostaudio.png", w, ph);
    picture->x = w / 2;
    picture->y = h / 2;
    picture->name = "picture";

    Object* invitation = plat::newText(view, kAttentionInvitation, w / 2, h / 2 - ph / 2 - 0.02f * h,
                                       "segoeuil.ttf", sizeNormal1 / 1.3f, 0.8f * w, plat::Align::Center);
    invitation->anchorY = 1;
    invitation->name = "invitation";

    standardBar(view, "Техника 1", colors::section3, [](const plat::TouchEvent& e) {
        plat::rt().setIdleTimer(true);
        return backTo("menu3-3", 250)(e);
    });

    pairedButtons(view, "Старт", "Стоп", {nullptr, start}, {nullptr, stop}, 0.4f, false);
}

void hide(plat::Scene&) {
    if (voiceplay01) plat::rt().stop(voiceplay01);
}

ScreenRegistrar reg("page3-2-1", [] {
    plat::setTheme(myapp.theme);
    trenirovkavovne.reset();
    voiceplay01 = 0;
    return plat::SceneHandlers{create, nullptr, hide, nullptr};
});

}  // namespace
}  // namespace app
