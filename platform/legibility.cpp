// High contrast: colours chosen from the display objects before each frame.
#include "legibility.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "contrast.h"
#include "display.h"
#include "stage.h"

namespace plat {
namespace {

// A drawn leaf, as the renderer will draw it.
struct Drawn {
    Object* o = nullptr;
    Affine inv;    // screen to the object's box space
    Affine world;  // the object's box space to screen
    float alpha = 1;
    RectF clip;
    bool clipped = false;
};

// Leaves in drawing order. The alpha of a screen's own view is left out: a screen fading in is
// judged as it will stand.
void collect(Stage& st, Group* g, const Affine& parentT, float parentAlpha, RectF clip, bool clipped,
             std::vector<Drawn>& out) {
    for (auto& child : g->children) {
        Object* o = child.get();
        if (!o->isVisible) continue;
        const bool screenView = g == st.scenes();
        if (screenView && o->alpha <= 0.001f) continue;
        const float a = parentAlpha * (screenView ? 1.0f : o->alpha);
        if (a <= 0.001f) continue;
        const Affine T = parentT * o->localTransform();
        if (o->kind == Kind::Group) {
            auto* sub = static_cast<Group*>(o);
            RectF c = clip;
            bool cl = clipped;
            if (sub->clips()) {
                Point p0 = T.apply(0, 0), p1 = T.apply(sub->clipW, sub->clipH);
                RectF r{std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::fabs(p1.x - p0.x), std::fabs(p1.y - p0.y)};
                if (cl) {
                    const float x0 = std::max(r.x, c.x), y0 = std::max(r.y, c.y);
                    const float x1 = std::min(r.x + r.w, c.x + c.w), y1 = std::min(r.y + r.h, c.y + c.h);
                    r = {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
                }
                c = r;
                cl = true;
            }
            collect(st, sub, T, a, c, cl, out);
            continue;
        }
        Drawn d;
        d.o = o;
        d.world = T;
        if (!T.invert(d.inv)) continue;
        d.alpha = a;
        d.clip = clip;
        d.clipped = clipped;
        out.push_back(d);
    }
}

bool covers(const Drawn& d, float x, float y) {
    if (d.clipped && !d.clip.contains(x, y)) return false;
    const Object* o = d.o;
    const Point p = d.inv.apply(x, y);
    if (p.x < 0 || p.y < 0 || p.x > o->width || p.y > o->height) return false;
    if (o->kind == Kind::Circle) {
        const float r = o->width / 2, dx = p.x - r, dy = p.y - o->height / 2;
        return dx * dx + dy * dy <= r * r;
    }
    if (o->kind == Kind::RoundedRect) {
        const float r = std::min(o->cornerRadius, std::min(o->width, o->height) / 2);
        const float cx = std::clamp(p.x, r, o->width - r), cy = std::clamp(p.y, r, o->height - r);
        const float dx = p.x - cx, dy = p.y - cy;
        return dx * dx + dy * dy <= r * r;
    }
    return true;
}

Color mix(const Color& a, const Color& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a};
}

// What lies under a point: at its lightest and at its darkest (a picture's colours there
// vary), and the topmost opaque shape, if nothing but shapes is drawn over it.
struct Under {
    Color light, dark;
    int owner = -1;
};

Under under(Stage& st, const std::vector<Drawn>& items, size_t textIndex, float x, float y,
            const PictureColour& pictures) {
    Under u;
    u.light = u.dark = {st.clearColor.r, st.clearColor.g, st.clearColor.b, 1};
    for (size_t i = 0; i < textIndex; ++i) {
        const Drawn& d = items[i];
        const Object* o = d.o;
        if (o->kind == Kind::Text || !covers(d, x, y)) continue;
        const Color c = o->shownFill();
        const float a = c.a * d.alpha;
        if (o->kind == Kind::Image) {
            Color lightest, darkest;
            const Point p = d.inv.apply(x, y);
            if (!pictures || o->width <= 0 || o->height <= 0 ||
                !pictures(o->file, p.x / o->width, p.y / o->height, &lightest, &darkest))
                continue;
            u.light = over({lightest.r * c.r, lightest.g * c.g, lightest.b * c.b, a * lightest.a}, u.light);
            u.dark = over({darkest.r * c.r, darkest.g * c.g, darkest.b * c.b, a * darkest.a}, u.dark);
            if (a > 0.01f) u.owner = -1;  // a picture over the shape: darkening it would not show
            continue;
        }
        if (a >= 0.99f) u.owner = int(i);
        u.light = over({c.r, c.g, c.b, a}, u.light);
        u.dark = over({c.r, c.g, c.b, a}, u.dark);
    }
    return u;
}

// Where a text's letters are: three heights across each line, four places along it, those
// that are on show.
std::vector<Point> samplesOf(Stage& st, const Drawn& d) {
    std::vector<Point> pts;
    Object* o = d.o;
    const TextLayout& L = o->layout();
    for (size_t i = 0; i < L.lines.size(); ++i) {
        const TextLine& line = L.lines[i];
        if (line.text.empty() || line.width <= 0) continue;
        const float x0 = o->align() == Align::Center ? (L.width - line.width) / 2 : 0;
        for (float fy : {0.2f, 0.5f, 0.8f})
            for (float fx : {0.0f, 0.33f, 0.67f, 1.0f}) {
                const Point p = d.world.apply(x0 + fx * line.width, L.lineHeight * (float(i) + fy));
                if (d.clipped && !d.clip.contains(p.x, p.y)) continue;
                if (p.x < 0 || p.y < 0 || p.x > st.contrast.width || p.y > st.contrast.height) continue;
                pts.push_back(p);
            }
    }
    return pts;
}

Color inkOf(const Drawn& d) {
    Color c = d.o->shownFill();
    c.a *= d.alpha;
    return c;
}

// The least contrast of the text's colour against what lies under its samples.
float worst(Stage& st, const std::vector<Drawn>& items, size_t k, const std::vector<Point>& pts,
            const Color& ink, const PictureColour& pictures, std::vector<Under>* unders = nullptr) {
    float w = 21;
    for (const Point& p : pts) {
        Under u = under(st, items, k, p.x, p.y, pictures);
        w = std::min({w, contrastRatio(over(ink, u.light), u.light), contrastRatio(over(ink, u.dark), u.dark)});
        if (unders) unders->push_back(u);
    }
    return w;
}

void clearChoices(Object* o) {
    o->contrastFill.reset();
    if (o->kind == Kind::Group)
        for (auto& c : static_cast<Group*>(o)->children) clearChoices(c.get());
}

}  // namespace

void makeLegible(Stage& st, const PictureColour& pictures) {
    if (!st.contrast.on) {
        if (st.contrast.chosen) clearChoices(st.root());
        st.contrast.chosen = false;
        return;
    }
    clearChoices(st.root());
    st.contrast.chosen = true;
    std::vector<Drawn> items;
    collect(st, st.root(), Affine{}, 1.0f, RectF{}, false, items);
    std::vector<size_t> texts;
    std::vector<std::vector<Point>> samples(items.size());
    for (size_t k = 0; k < items.size(); ++k) {
        if (items[k].o->kind != Kind::Text || items[k].o->text().empty()) continue;
        samples[k] = samplesOf(st, items[k]);
        if (!samples[k].empty()) texts.push_back(k);
    }
    // A little over the threshold: the frame rounds every colour to 8 bits.
    auto need = [&](size_t k) { return 1.03f * neededContrast(items[k].o->drawnSize(), st.contrast.largeText); };

    // First the shapes: a light text on a shape not dark enough darkens the shape, keeping its
    // hue, as far as that text needs (the most any of its texts needs).
    for (size_t k : texts) {
        const Color ink = inkOf(items[k]);
        std::vector<Under> us;
        if (worst(st, items, k, samples[k], ink, pictures, &us) >= need(k)) continue;
        const int owner = us.front().owner;
        bool one = owner >= 0;
        for (const Under& u : us)
            one = one && u.owner == owner && luminance(over(ink, u.light)) > luminance(u.light);
        if (!one) continue;
        Object* shape = items[size_t(owner)].o;
        // A screen's own background stays: the screen keeps its look and the text moves instead.
        const Affine& T = items[size_t(owner)].world;
        if (std::fabs(T.a * T.d - T.b * T.c) * shape->width * shape->height >=
            0.4f * st.contrast.width * st.contrast.height)
            continue;
        const std::optional<Color> before = shape->contrastFill;
        const Color from = shape->shownFill();
        float lo = 0, hi = 1;
        shape->contrastFill = mix(from, {0, 0, 0, from.a}, hi);
        if (worst(st, items, k, samples[k], ink, pictures) < need(k)) {  // black would not do either
            shape->contrastFill = before;
            continue;
        }
        for (int i = 0; i < 10; ++i) {
            const float mid = (lo + hi) / 2;
            shape->contrastFill = mix(from, {0, 0, 0, from.a}, mid);
            (worst(st, items, k, samples[k], ink, pictures) >= need(k) ? hi : lo) = mid;
        }
        shape->contrastFill = mix(from, {0, 0, 0, from.a}, hi);
    }

    // Then every text still short of its contrast moves its own colour towards black or white,
    // whichever stands out more, and a see-through colour towards opaque, just as far as it
    // needs.
    for (size_t k : texts) {
        Object* o = items[k].o;
        const Color ink = inkOf(items[k]);
        if (worst(st, items, k, samples[k], ink, pictures) >= need(k)) continue;
        const Color base = o->shownFill();
        auto chosen = [&](float end, float t) {
            Color c = mix(base, {end, end, end, base.a}, t);
            c.a = base.a + (1 - base.a) * t;
            return c;
        };
        auto at = [&](float end, float t) {
            Color c = chosen(end, t);
            c.a *= items[k].alpha;
            return c;
        };
        const float end = worst(st, items, k, samples[k], at(0, 1), pictures) >=
                                  worst(st, items, k, samples[k], at(1, 1), pictures)
                              ? 0.0f
                              : 1.0f;
        float lo = 0, hi = 1;
        if (worst(st, items, k, samples[k], at(end, 1), pictures) >= need(k)) {
            for (int i = 0; i < 10; ++i) {
                const float mid = (lo + hi) / 2;
                (worst(st, items, k, samples[k], at(end, mid), pictures) >= need(k) ? hi : lo) = mid;
            }
        }
        o->contrastFill = chosen(end, hi);
    }
}

}  // namespace plat
