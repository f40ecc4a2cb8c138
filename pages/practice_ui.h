// The pieces the practice screens share: a scrolled page under the bar, paragraphs, cards that
// open a screen, chips to tap, rows of 0-10 answers, the wide action button and the small
// line chart of anxiety across trials.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "../app/app.h"

namespace app::practice {
struct Log;
}

namespace app::practice_ui {

// A page that scrolls between the bar and the bottom of the safe area (or `bottom`).
plat::ScrollView* page(Group* view, const std::string& name, float bottom = 0);
// A list screen of the practice: the frame, its page `name` under the bar (set into `*page`),
// filled by `rebuild` or, when practice.csv cannot be read, by the notice that says so; shown
// from its top, with the bar back to `parent`.
void listScreen(Group* view, plat::ScrollView** page, const std::string& name, const std::string& title,
                const std::string& parent, const practice::Log& log, const std::function<void()>& rebuild);
// What such a screen draws first: the bar, `styles` and its opening paragraph.
ScreenNeeds listNeeds(const std::string& title, const std::string& intro, const std::vector<TextStyle>& styles);
// Empties a page's content for a rebuild; returns the scroll position it had.
float clear(plat::ScrollView* s);
// Puts the page back where it was, within its limits.
void restore(plat::ScrollView* s, float y);

// Left edge and width of the page's text column.
float left();
float column();

// A paragraph at `y` of the page; returns the y under it. `size` 0: sizeNormal4.
float paragraph(plat::ScrollView* s, const std::string& text, float y, float size = 0,
                const char* font = fonts::light, const Color& color = {1, 1, 1, 1}, const std::string& name = "");
// A heading line in the heavier face.
float heading(plat::ScrollView* s, const std::string& text, float y);

// A light card with a title and a line under it that acts on release; returns the y under it.
// Dim: not available yet; marked: the one suggested next (a green edge).
enum class Look { Plain, Dim, Marked };
float card(plat::ScrollView* s, const std::string& title, const std::string& line, float y,
           const plat::ButtonAction& act, Look look = Look::Plain);

// Tap-to-choose answers that flow in lines; `on` tells which are chosen. Returns the y under
// them. Each chip is named "choice:<text>".
float chips(plat::ScrollView* s, const std::vector<std::string>& items, float y,
            const std::function<bool(const std::string&)>& on, const std::function<void(const std::string&)>& tap);
// Eleven round answers 0..10 (or `values` of a percentage in steps), named "<prefix>:<v>".
float scale(plat::ScrollView* s, const std::string& prefix, float y, int chosen,
            const std::function<void(int)>& tap, int step = 1, int max = 10);
// The wide button of a page, centred in the column; returns the y under it.
float action(plat::ScrollView* s, const std::string& label, float y, const plat::ButtonAction& act,
             const Color& fill = colors::green, const Color& ink = colors::darkLabel);

// Buttons side by side at the foot of the safe area, always in view: the first green, the
// others in the section's darker shade. Returns their top edge, where the page above ends.
struct FootButton {
    std::string label;
    plat::ButtonAction act;
};
float footer(Group* view, const std::vector<FootButton>& buttons);
// The width of each of `count` footer buttons, and the wrap of their labels.
float footButtonWidth(size_t count);
float footLabelWrap(size_t count);
// Where the footer's band begins.
float footTop();
// The height of the footer's buttons: room for a label on two lines at a large text size.
float footButtonHeight();

// The anxiety of each trial as a line with its points, 0..10 upwards, drawn into the page at
// `y` over `width` and `height`. Returns the y under it.
float chart(plat::ScrollView* s, const std::vector<int>& values, float x, float y, float width, float height,
            const std::string& name);

// Typing into `*target` (at most `max` bytes, line breaks as blanks) until the user ends it;
// `changed` runs after every edit, `ended` when the keyboard's «Готово» ends it.
void typeInto(std::string* target, size_t max, const std::function<void()>& changed,
              const std::function<void()>& ended);
// Ends typing, if any.
void stopTyping();

// What a page says of practice.csv: how many of its lines could not be read (nothing when
// none), or, in place of the page, that the file cannot be read at all.
float damagedNote(plat::ScrollView* s, size_t damaged, float y);
void unreadableNote(plat::ScrollView* s, const std::string& error);

// The size and the letters of the chart's level labels, and the letters of an answer scale.
float chartLabelSize();
std::string chartLetters();
std::string scaleLetters();
// Short texts a screen shows as cards, measured ahead at the cards' wrap.
void cardBlocks(ScreenNeeds& n, const std::vector<std::string>& titles, const std::vector<std::string>& lines);

// Opens a practice screen by the app's rule with the usual fade.
bool go(const std::string& id);

// The long texts of the practice screens, which the screens before them lay out ahead.
// The faces and sizes the practice pages draw in: paragraphs, card titles, headings, buttons and
// the chart's figures (the usual letters but for the figures).
std::vector<TextStyle> texts();

extern const char* const kExposureWhy;   // page3-6-2
extern const char* const kSafetyIntro;   // page3-6-2-1
extern const char* const kSafetyHidden;  // page3-6-2-1
extern const char* const kFirstRound;    // page3-6-2-2 before the ladder
extern const char* const kVoiceNote;     // page3-6-2-3
extern const char* const kHiddenNotice;  // page3-6-2-3 opened for an exercise not allowed
extern const char* const kLadderIntro;   // page3-6-3

}  // namespace app::practice_ui
