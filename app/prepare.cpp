// What a first visit would otherwise do on the tap: decode the screen's pictures and the sounds
// it loads whole, rasterise the letters of its text styles. Each screen, once built, queues that
// work for the screens one tap away, and the idle loop does it in small slices. What each screen
// needs is in its own declaration (see screen.h).
#include "prepare.h"

#include <algorithm>
#include <set>

#include "../platform/runtime.h"
#include "../platform/text_layout.h"

namespace app {

const std::string& preparedLetters() {
    static const std::string letters =
        "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя0123456789.,!?«»–—-:;()%/ L\u00A0";
    return letters;
}

namespace {

// Calls `f` with each letter of `t` (a UTF-8 sequence), blanks left out.
template <class F>
void eachLetter(const std::string& t, F f) {
    for (size_t i = 0; i < t.size();) {
        size_t n = 1;
        const auto c = static_cast<unsigned char>(t[i]);
        if (c >= 0xF0)
            n = 4;
        else if (c >= 0xE0)
            n = 3;
        else if (c >= 0xC0)
            n = 2;
        if (c != ' ' && c != '\n' && c != '\t') f(t.substr(i, n));
        i += n;
    }
}

}  // namespace

std::string lettersOf(const std::vector<std::string>& texts) {
    std::set<std::string> seen;
    for (const auto& t : texts) eachLetter(t, [&](const std::string& c) { seen.insert(c); });
    // UTF-8 sequences sort as their code points do.
    std::string out;
    for (const auto& s : seen) out += s;
    return out;
}

std::string lettersAfter(const std::vector<std::string>& texts, const std::string& drawn) {
    std::set<std::string> seen;
    eachLetter(drawn, [&](const std::string& c) { seen.insert(c); });
    std::string out;
    for (const auto& t : texts)
        eachLetter(t, [&](const std::string& c) {
            if (seen.insert(c).second) out += c;
        });
    return out;
}

std::vector<TextBlock> blocksOf(const std::vector<std::string>& texts, const std::string& font, float size,
                                float wrapWidth, size_t perBlock) {
    std::vector<TextBlock> out;
    for (size_t k = 0; k < texts.size(); ++k) {
        if (k % std::max<size_t>(perBlock, 1) == 0)
            out.push_back({texts[k], font, size, wrapWidth});
        else
            out.back().text += "\n" + texts[k];
    }
    return out;
}

std::vector<TextBlock> piecesOf(const TextBlock& b, size_t maxBytes) {
    std::vector<TextBlock> out;
    size_t start = 0;
    while (start <= b.text.size()) {
        size_t end = b.text.find('\n', start);
        if (end == std::string::npos) end = b.text.size();
        const std::string para = b.text.substr(start, end - start);
        if (out.empty() || out.back().text.size() + 1 + para.size() > maxBytes)
            out.push_back({para, b.font, b.size, b.wrapWidth});
        else
            out.back().text += "\n" + para;
        start = end + 1;
    }
    return out;
}

std::string lettersToPrepare(const ScreenNeeds& n, const TextStyle& t) {
    if (!t.letters.empty()) return t.letters;
    // The long texts it lays out may hold letters beyond the usual ones (a name in Latin).
    std::vector<std::string> texts{preparedLetters()};
    for (auto& b : n.blocks)
        if (b.font == t.font && b.size == t.size) texts.push_back(b.text);
    return lettersOf(texts);
}

void queueNeeds(const std::string& id, bool claim) {
    auto& r = plat::rt();
    ScreenNeeds n = needsOf(id);
    if (claim) r.keepImages(n.pictures);
    r.preloadImages(n.pictures);
    r.preloadSounds(n.sounds);
    r.preloadSounds(n.streams, true);
    for (auto& t : n.texts) r.preloadGlyphs(t.font, t.size, lettersToPrepare(n, t));
    // About a millisecond a kilobyte: a long text is measured a few paragraphs a slice.
    for (auto& b : n.blocks)
        for (auto& p : piecesOf(b, 1024))
            r.preloadTask([p] { plat::layoutText(p.text, p.font, p.size, p.wrapWidth); });
}

void prepareNeighbours(const std::string& id) {
    // The needs are found in idle time too: fitting a long title measures it at several sizes.
    // Each task finds one screen's needs and queues them behind all the tasks, so every
    // neighbour ahead claims its pictures kept already before any new one is decoded: preparing
    // one neighbour then does not give up another's pictures only to decode them again. The way
    // back comes last, as before, and claims nothing ahead of the screens forward.
    const std::string back = backTarget(id);
    plat::rt().preloadTask([id] {
        for (auto& t : needsOf(id).laterTexts) plat::rt().preloadGlyphs(t.font, t.size, t.letters);
    });
    for (auto& next : leadsTo(id))
        plat::rt().preloadTask([next, claim = next != back] { queueNeeds(next, claim); });
}

}  // namespace app
