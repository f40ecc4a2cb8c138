// «Мой прогресс»: the diary shown back over the last twelve weeks, drawn as charts of the
// display's own shapes: attacks per week as bars, their average strength and duration as lines,
// how often the user stayed rather than left, and the exposure practice. An empty diary gets a
// calm sentence instead of empty axes. Counts only: no streaks, no scores.
#include <algorithm>
#include <cmath>

#include "../app/diary.h"
#include "../app/practice.h"
#include "../app/progress.h"
#include "practice_ui.h"

namespace app {
namespace {

namespace ui = practice_ui;

const char* const kParent = "page3-6";
const char* const kTitle = "Мой прогресс";
const char* const kIntro =
    "Здесь видно, как меняются Ваши приступы за последние 12 недель. Волны бывают у всех: неделя, когда "
    "приступов больше, не перечёркивает сделанного.";
const char* const kEmpty =
    "Пока здесь нечего показать. Когда в дневнике появятся записи о приступах, здесь будет видно, как они "
    "меняются со временем: сколько их, насколько они сильны и сколько длятся.";
// For a diary that has entries but no attacks in the period; kEmpty is for one with no entries.
const char* const kQuiet = "За последние 12 недель в дневнике нет записей о приступах.";

const Color kBar{0.31f, 0.89f, 0.76f, 1};
const Color kGrid{1, 1, 1, 0.35f};
// Used for drawing, for the chart margins and in needs(), so a change here reaches the three
// together.
float labelSize() { return 0.7f * sizeNormal4; }

// Russian plural of a count: 1 приступ, 2 приступа, 5 приступов.
std::string counted(int n, const char* one, const char* few, const char* many) {
    // The last digit picks the form, except for the teens: 21 takes `one` and 22 `few`, but 11 and
    // 12 to 14 take `many`, which is why the last two digits are checked as well.
    const int n10 = n % 10, n100 = n % 100;
    const char* w = n10 == 1 && n100 != 11 ? one : n10 >= 2 && n10 <= 4 && (n100 < 12 || n100 > 14) ? few : many;
    return std::to_string(n) + " " + w;
}

// One decimal with a Russian comma: 6.54 gives «6,5» and 4.0 gives «4». The «.0» is cut before the
// point is replaced, since the cut looks for a point.
std::string number(double v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    std::string s = buf;
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
}

Object* label(Group* g, const std::string& text, float x, float y, float anchorX, const std::string& name) {
    Object* t = plat::newText(g, text, x, y, fonts::light, labelSize());
    t->anchorX = anchorX;
    t->fill = {1, 1, 1, 0.85f};
    t->name = name;
    return t;
}

// The frame of a chart: its background, the levels of `marks` (0..top) labelled on the left,
// and every third week's Monday under the plot. Fills the plot's corners.
struct Plot {
    Group* g;
    float x0, x1, y0, y1;  // the plot's left, right, bottom and top
    int top;
    // Screen y grows downwards, so y0 is the larger number. With y0 = 200, y1 = 100 and top = 10,
    // the value 5 lands at 150. Values outside 0..top are held to the edge of the plot. The
    // division relies on top being at least 1, which frame() ensures.
    float yOf(double v) const { return y0 - (y0 - y1) * float(std::clamp(v, 0.0, double(top))) / float(top); }
    // The middle of the week's slot: the first week stands half a slot in from x0 and the last
    // half a slot in from x1, so bars, points and week labels line up.
    float xOf(int week) const { return x0 + (x1 - x0) * (float(week) + 0.5f) / progress::kWeeks; }
};
// The chart takes half the column's width in height. bars() and line() add the same 0.5 when they
// return the next y, so the three must change together. `weeks` must hold at least kWeeks entries,
// because it is indexed without a check.
Plot frame(plat::ScrollView* s, float y, const std::vector<progress::Week>& weeks, int top,
           const std::vector<int>& marks, const std::string& name) {
    const float x = ui::left(), width = ui::column(), height = 0.5f * width;
    Group* g = plat::newGroup(s->content());
    g->name = name;
    Object* bg = plat::newRoundedRect(g, x + width / 2, y + height / 2, width, height, 0.02f * Ws());
    bg->fill = {1, 1, 1, 0.1f};
    bg->name = "chartBackground";
    const float pad = 0.04f * width, labelW = 2.2f * labelSize();
    // The left margin makes room for the level numbers and the bottom one for the week labels.
    // Half a label's height is added at the top, since the number of the highest level sits at the
    // height of its line.
    Plot p{g,
           x + labelW + pad,
           x + width - pad,
           y + height - pad - 1.6f * labelSize(),
           y + pad + labelSize() / 2,
           std::max(1, top)};
    for (int v : marks) {
        Object* line = plat::newRect(g, (p.x0 + p.x1) / 2, p.yOf(v), p.x1 - p.x0, 1);
        line->fill = kGrid;
        line->name = "chartLevel";
        label(g, std::to_string(v), x + pad / 2 + labelW, p.yOf(v), 1, "chartLabel");
    }
    // With twelve weeks the labels fall on indexes 2, 5, 8 and 11, so the latest week is labelled.
    for (int k = 2; k < progress::kWeeks; k += 3)
        label(g, progress::weekLabel(weeks[size_t(k)].start), p.xOf(k), p.y0 + 0.6f * labelSize() + pad / 2,
              0.5f, "weekLabel");
    return p;
}

// Draws either the attacks or the practices of the weeks, chosen by `practice`, and returns the y
// just below the chart.
float bars(plat::ScrollView* s, float y, const std::vector<progress::Week>& weeks, bool practice,
           const std::string& name) {
    int most = 0;
    for (auto& w : weeks) most = std::max(most, practice ? w.practices : w.attacks);
    // The top is rounded up to an even number so that the middle mark is whole: at most 5 in a
    // week gives 6 and the marks 0, 3, 6. The floor of 4 keeps one or two attacks from filling the
    // chart's height.
    const int top = std::max(4, most + (most & 1));
    Plot p = frame(s, y, weeks, top, {0, top / 2, top}, name);
    const float bw = 0.6f * (p.x1 - p.x0) / progress::kWeeks;
    for (int k = 0; k < progress::kWeeks; ++k) {
        const int n = practice ? weeks[size_t(k)].practices : weeks[size_t(k)].attacks;
        // A week without any is a thin line on the floor, so that it reads as a week, not a gap.
        const float h = n > 0 ? p.y0 - p.yOf(n) : 2;
        // Placed by its centre, half its height above the floor, so bars of different heights
        // share one base. The corner radius follows the smaller side, which keeps low bars from
        // being over-rounded.
        Object* b = plat::newRoundedRect(p.g, p.xOf(k), p.y0 - h / 2, bw, h, n > 0 ? std::min(bw, h) / 4 : 0);
        b->fill = practice ? colors::light : kBar;
        b->name = "bar:" + std::to_string(n);
    }
    return y + 0.5f * ui::column();
}

// A week's average as a point; weeks next to each other joined by a line.
float line(plat::ScrollView* s, float y, const std::vector<progress::Week>& weeks, bool strength,
           const std::string& name) {
    double most = 0;
    // A week without an average holds a negative value, which can't raise a maximum that starts at
    // 0.
    for (auto& w : weeks) most = std::max(most, strength ? w.strength : w.minutes);
    // Strength keeps its fixed 0-10 scale. Minutes are rounded up to a full ten: a highest average
    // of 23 gives 30 with marks 0, 15, 30, and no averages give 10.
    const int top = strength ? 10 : std::max(10, int(std::ceil(most / 10)) * 10);
    Plot p = frame(s, y, weeks, top, {0, top / 2, top}, name);
    auto value = [&](int k) { return strength ? weeks[size_t(k)].strength : weeks[size_t(k)].minutes; };
    for (int k = 1; k < progress::kWeeks; ++k) {
        // Without an average on both sides there is no segment, so the line breaks at an empty
        // week instead of suggesting a value for it. A week with empty neighbours is just a point.
        if (value(k - 1) < 0 || value(k) < 0) continue;
        const float ax = p.xOf(k - 1), ay = p.yOf(value(k - 1)), bx = p.xOf(k), by = p.yOf(value(k));
        // A segment is a thin rectangle centred between the two points, as long as the distance
        // between them, then turned to their slope. Points 30 apart across and 40 down give a
        // length of 50 and a turn of about 53 degrees.
        Object* seg = plat::newRect(p.g, (ax + bx) / 2, (ay + by) / 2, std::hypot(bx - ax, by - ay),
                                    std::max(3.0f, 0.006f * Ws()));
        seg->rotation = float(std::atan2(by - ay, bx - ax) * 180 / M_PI);
        seg->fill = colors::light;
        seg->name = "chartSegment";
    }
    // A second pass, so the points are added to the group after the segments they sit on.
    for (int k = 0; k < progress::kWeeks; ++k) {
        if (value(k) < 0) continue;
        Object* c = plat::newCircle(p.g, p.xOf(k), p.yOf(value(k)), std::max(5.0f, 0.012f * Ws()));
        c->fill = kBar;
        c->name = "point:" + number(value(k));
    }
    return y + 0.5f * ui::column();
}

// The share of attacks sat through, as one bar in two parts.
float share(plat::ScrollView* s, float y, int stayed, int left) {
    const float x = ui::left(), w = ui::column(), h = 1.2f * sizeNormal4;
    Group* g = plat::newGroup(s->content());
    g->name = "stayedShare";
    // The full-width bar stands for the attacks with a marked outcome; the stayed part goes over
    // its left end, and what remains uncovered is the share left.
    Object* all = plat::newRoundedRect(g, x + w / 2, y + h / 2, w, h, h / 2);
    all->fill = {1, 1, 1, 0.25f};
    all->name = "shareLeft";
    // Stayed 3 and left 1 give three quarters of the width. The max keeps the division valid when
    // both are zero.
    const float part = w * float(stayed) / float(std::max(1, stayed + left));
    if (stayed > 0) {
        Object* st = plat::newRoundedRect(g, x + part / 2, y + h / 2, part, h, h / 2);
        st->fill = kBar;
        st->name = "shareStayed";
    }
    return y + h;
}

// Only trials and ladder steps count as practice. Putting a situation on the ladder is a record
// too, but it is not an exercise, so it is passed over.
std::vector<std::string> practiceTimes(const practice::Log& log) {
    std::vector<std::string> out;
    for (auto& r : log.records) {
        if (r.kind == practice::Record::Kind::Trial) out.push_back(r.trial.when);
        if (r.kind == practice::Record::Kind::Step) out.push_back(r.step.when);
    }
    return out;
}

// Loads the diary and the practice log once, reduces them to one summary and draws the page from
// it top to bottom, with y carried from block to block. Nothing is kept after it returns, so new
// entries show when the screen is created again.
void create(plat::Scene& sc) {
    Group* view = sc.view;
    buildFrame(view);
    plat::ScrollView* s = ui::page(view, "progress");
    const diary::Book book = diary::load();
    const practice::Log log = practice::load();
    const progress::Summary sum = progress::summarize(book, practiceTimes(log), diary::minutesOf(diary::nowText()));
    const float gap = 0.02f * Hs(), section = 0.045f * Hs();
    float y = 0;
    // Tested first, so that a diary that can't be read gets its own notice and is not shown as an
    // empty one.
    if (book.state == diary::Book::State::Unreadable) {
        y = ui::paragraph(s, "Файл дневника сейчас не читается, поэтому здесь нечего показать. Файл не тронут.",
                          y, sizeNormal4, fonts::light, {1, 1, 1, 1}, "emptyNotice");
    } else if (!sum.anyEntries) {
        y = ui::paragraph(s, kEmpty, y, sizeNormal1, fonts::light, {1, 1, 1, 1}, "emptyNotice");
    } else {
        y = ui::paragraph(s, kIntro, y, sizeNormal4, fonts::light, {1, 1, 1, 1}, "intro") + section;
        if (sum.attacks == 0) {
            y = ui::paragraph(s, kQuiet, y, sizeNormal4, fonts::light, {1, 1, 1, 1}, "quietNotice") + section;
        } else {
            y = ui::heading(s, "Приступы по неделям", y) + gap;
            y = ui::paragraph(
                    s,
                    "За 12 недель в дневнике " + counted(sum.attacks, "приступ", "приступа", "приступов") + ".",
                    y, sizeNormal4, fonts::light, {1, 1, 1, 1}, "attacksLine") +
                gap;
            y = bars(s, y, sum.weeks, false, "attacksChart") + section;
            y = ui::heading(s, "Средняя сила", y) + gap;
            y = ui::paragraph(s, "Сила приступов от 0 до 10, в среднем за неделю.", y) + gap;
            y = line(s, y, sum.weeks, true, "strengthChart") + section;
            y = ui::heading(s, "Средняя длительность", y) + gap;
            y = ui::paragraph(s, "Сколько минут длился приступ, в среднем за неделю.", y) + gap;
            y = line(s, y, sum.weeks, false, "minutesChart") + section;
            y = ui::heading(s, "Остаться или уйти", y) + gap;
            // Only attacks with a marked outcome are counted here, so this can be smaller than
            // sum.attacks.
            const int asked = sum.stayed + sum.left;
            // After «Из» the noun is in the genitive, hence the same form for few and many: «из 1
            // приступа», «из 2 приступов», «из 5 приступов».
            const std::string said =
                asked == 0 ? "Отмечайте в записи, остались Вы или ушли: здесь будет видно, как часто Вы "
                             "пережидали приступ на месте."
                           : "Из " + counted(asked, "приступа", "приступов", "приступов") +
                                 ", где Вы отметили, что сделали, Вы остались и переждали " +
                                 counted(sum.stayed, "раз", "раза", "раз") +
                                 ". Каждый такой раз показывает, что приступ проходит сам.";
            y = ui::paragraph(s, said, y, sizeNormal4, fonts::light, {1, 1, 1, 1}, "stayedLine") + gap;
            // With no marked outcomes the bar is left out; the sentence above then invites the
            // user to mark them.
            if (asked > 0) y = share(s, y, sum.stayed, sum.left) + section;
        }
    }
    // Stands outside the diary's cases, because practice comes from its own log: it is shown even
    // when the diary is empty or unreadable.
    if (sum.practices > 0) {
        y = ui::heading(s, "Практика", y) + gap;
        y = ui::paragraph(s,
                          "Упражнения с ощущениями и шаги по лестнице ситуаций за 12 недель: " +
                              std::to_string(sum.practices) + ".",
                          y, sizeNormal4, fonts::light, {1, 1, 1, 1}, "practiceLine") +
            gap;
        y = bars(s, y, sum.weeks, true, "practiceChart") + section;
    }
    // Done after the content is in place, so the page opens at its beginning. The bar below goes
    // on the view, not on the scrolled page.
    s->scrollTo(0, s->minScrollY());
    standardBar(view, kTitle, colors::section3, backTo(kParent, 250));
}

// Names the fonts and sizes the page draws with, including the small chart labels. A new size used
// in create() needs an entry here as well.
ScreenNeeds needs() {
    ScreenNeeds n = standardBarNeeds(kTitle);
    n.texts.push_back({fonts::light, sizeNormal4});
    n.texts.push_back({fonts::light, sizeNormal1});
    n.texts.push_back({fonts::black, sizeNormal1});
    n.texts.push_back({fonts::light, labelSize()});
    // As it opens on an empty diary, and on a full one.
    n.blocks = {{kEmpty, fonts::light, sizeNormal1, ui::column()},
                {kIntro, fonts::light, sizeNormal4, ui::column()}};
    return n;
}

// No hide or destroy handler is given, since this page has no text entry and no file-level state
// to reset.
ScreenRegistrar reg({.id = "page3-6-4",
                     .parent = kParent,
                     .visit = [] { plat::setTheme(myapp.theme); },
                     .create = create,
                     .needs = needs});

}  // namespace
}  // namespace app
