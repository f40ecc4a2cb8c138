// What a first visit would otherwise do on the tap: decode the screen's pictures and the sounds
// it loads whole, rasterise the letters of its text styles. Each screen, once built, queues that
// work for the screens one tap away, and the idle loop does it in small slices. What each screen
// needs is in its own declaration (see screen.h).
#include "prepare.h"

#include "../platform/runtime.h"
#include "../platform/text_layout.h"

namespace app {

const std::string& preparedLetters() {
    static const std::string letters =
        "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя0123456789.,!?«»–—-:;()% L";
    return letters;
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
