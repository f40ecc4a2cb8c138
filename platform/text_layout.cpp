#include "text_layout.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <deque>

namespace plat {

namespace {

// Without fonts every text measures nothing: its lines are kept, in a box of no size.
struct NoFonts : FontBackend {
    bool available(const std::string&) override { return false; }
    float lineHeight(const std::string&, float) override { return 0; }
    float measure(const std::string&, float, const std::string&) override { return 0; }
};
NoFonts g_noFonts;
FontBackend* g_fonts = &g_noFonts;
float g_textScale = 1;

size_t utf8Len(unsigned char c) {
    if (c < 0x80) return 1;
    if ((c >> 5) == 6) return 2;
    if ((c >> 4) == 14) return 3;
    if ((c >> 3) == 30) return 4;
    return 1;
}

std::string rtrim(const std::string& s) {
    size_t e = s.size();
    while (e > 0 && s[e - 1] == ' ') --e;
    return s.substr(0, e);
}

// A word that is only a dash ("–" or "—"), whatever blanks follow it.
bool isDash(const std::string& w) {
    std::string t = rtrim(w);
    return t == "\u2013" || t == "\u2014";
}

// A letter of the scripts the app writes in (Latin, Cyrillic), by its first UTF-8 bytes.
bool isLetterAt(const std::string& s, size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return std::isalpha(c) != 0;
    // U+0400..U+04FF: lead bytes 0xD0..0xD3.
    return c >= 0xD0 && c <= 0xD3;
}

// One- and two-letter words (prepositions, conjunctions, "не") and list numbers ("3.") are
// kept with the word after them: Russian typesetting never leaves them at the end of a line.
bool bindsToNext(const std::string& bare) {
    if (bare.empty()) return false;
    size_t i = 0;
    while (i < bare.size() && std::isdigit(static_cast<unsigned char>(bare[i]))) ++i;
    if (i > 0) return i + 1 == bare.size() && bare[i] == '.';
    int letters = 0;
    for (i = 0; i < bare.size(); i += utf8Len(static_cast<unsigned char>(bare[i]))) {
        if (!isLetterAt(bare, i)) return false;
        ++letters;
    }
    return letters <= 2;
}

// Particles that lean on the word before them ("так же", "если бы"), not on the next one.
bool bindsToPrevious(const std::string& bare) {
    static const char* const particles[] = {"же", "ж", "ли", "ль", "бы", "б"};
    for (const char* p : particles)
        if (bare == p) return true;
    return false;
}

// Splits a paragraph at its blanks into words that keep their following blanks
// ("a  b" -> "a  ", "b").
std::vector<std::string> plainWords(const std::string& p) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < p.size()) {
        size_t j = i;
        while (j < p.size() && p[j] != ' ') ++j;
        while (j < p.size() && p[j] == ' ') ++j;
        out.push_back(p.substr(i, j - i));
        i = j;
    }
    return out;
}

// The units a line may break between: words, where a lone dash stays with the word before it
// (in Russian a line never begins with a dash) and short words stay with their neighbour.
std::vector<std::string> words(const std::string& p) {
    std::vector<std::string> out;
    bool glueNext = false;
    for (std::string& w : plainWords(p)) {
        const std::string bare = rtrim(w);
        const bool joinable = !out.empty() && out.back().back() == ' ';
        if (joinable && isDash(w)) {
            out.back() += w;
            glueNext = false;
            continue;
        }
        if (joinable && (glueNext || bindsToPrevious(bare)))
            out.back() += w;
        else
            out.push_back(std::move(w));
        glueNext = bindsToNext(bare);
    }
    return out;
}

}  // namespace

void setFontSource(FontBackend* f) { g_fonts = f ? f : &g_noFonts; }

void setTextScale(float scale) { g_textScale = scale > 0 ? scale : 1; }
float textScale() { return g_textScale; }

TextLayout layoutText(const std::string& text, const std::string& font, float nominal, float wrapWidth) {
    const float size = nominal * g_textScale;
    TextLayout L;
    FontBackend& fb = *g_fonts;
    L.lineHeight = fb.lineHeight(font, size);
    auto measure = [&](const std::string& s) { return s.empty() ? 0.f : fb.measure(font, size, s); };

    std::vector<std::string> paragraphs;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n') {
            paragraphs.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    for (const auto& para : paragraphs) {
        if (wrapWidth <= 0) {
            std::string t = rtrim(para);
            L.lines.push_back({t, measure(t)});
            continue;
        }
        // Greedy filling, measuring each word once: a line's width is the sum of its words'
        // (each with its following blanks), the last one without them.
        std::string line;
        float lineW = 0;  // width of `line`, trailing blanks included
        auto flush = [&]() {
            std::string t = rtrim(line);
            L.lines.push_back({t, measure(t)});
            line.clear();
            lineW = 0;
        };
        std::deque<std::string> pending;
        for (auto& w : words(para)) pending.push_back(std::move(w));
        while (!pending.empty()) {
            std::string w = std::move(pending.front());
            pending.pop_front();
            std::string bare = rtrim(w);
            float bareW = measure(bare);
            // Short words bound to their neighbour that together overflow the box break
            // between their words again rather than inside one.
            if (bareW > wrapWidth && bare.find(' ') != std::string::npos) {
                auto parts = plainWords(w);
                pending.insert(pending.begin(), parts.begin(), parts.end());
                continue;
            }
            // A compound wider than the box breaks after its hyphen rather than inside a part.
            if (const size_t hy = bare.find('-');
                bareW > wrapWidth && hy != std::string::npos && hy > 0 && hy + 1 < bare.size()) {
                pending.push_front(w.substr(hy + 1));
                pending.push_front(w.substr(0, hy + 1));
                continue;
            }
            if (!line.empty()) {
                // The sum is exact but for rounding and kerning; near the edge, measure the line.
                float est = lineW + bareW;
                bool fits = std::fabs(est - wrapWidth) < 0.04f * wrapWidth + 2
                                ? measure(rtrim(line + w)) <= wrapWidth
                                : est <= wrapWidth;
                if (!fits) flush();
            }
            // A single word wider than the box is cut between characters.
            while (line.empty() && bareW > wrapWidth && utf8Len(static_cast<unsigned char>(w[0])) < bare.size()) {
                size_t cut = 0, i = 0;
                while (i < bare.size()) {
                    size_t n = utf8Len(static_cast<unsigned char>(bare[i]));
                    if (measure(bare.substr(0, i + n)) > wrapWidth) break;
                    i += n;
                    cut = i;
                }
                if (cut == 0) cut = utf8Len(static_cast<unsigned char>(bare[0]));
                L.cutWords = true;
                std::string head = bare.substr(0, cut);
                L.lines.push_back({head, measure(head)});
                w = w.substr(cut);
                bare = rtrim(w);
                bareW = measure(bare);
            }
            line += w;
            lineW += w.size() == bare.size() ? bareW : measure(w);
        }
        flush();
    }
    float widest = 0;
    for (auto& l : L.lines) widest = std::max(widest, l.width);
    L.width = wrapWidth > 0 ? wrapWidth : widest;
    L.height = L.lineHeight * static_cast<float>(L.lines.size());
    return L;
}

float sizeForWholeWords(const std::string& text, const std::string& font, float size, float wrapWidth, float floor) {
    if (wrapWidth <= 0) return size;
    auto widest = [&](float nominal) {
        float w = 0;
        size_t i = 0;
        while (i < text.size()) {
            size_t j = i;
            while (j < text.size() && text[j] != ' ' && text[j] != '\n') ++j;
            if (j > i) w = std::max(w, g_fonts->measure(font, nominal * g_textScale, text.substr(i, j - i)));
            i = j + 1;
        }
        return w;
    };
    float s = size;
    for (int k = 0; k < 20 && s > floor && widest(s) > wrapWidth; ++k) s = std::max(floor, s * 0.97f);
    return s;
}

}  // namespace plat
