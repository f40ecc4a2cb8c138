// What every screen is drawn with: the colours and faces, the screen's measures, the frame and
// its navigation bar, the shared controls and the line-split layout.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../platform/runtime.h"
#include "../platform/widgets.h"
#include "screen.h"

namespace app {

using plat::Color;
using plat::Group;
using plat::Object;

// ---- screen measures -------------------------------------------------------------------------
inline float W() { return float(plat::rt().device().W); }
inline float H() { return float(plat::rt().device().H); }
inline float Ws() { return plat::rt().device().Ws; }
inline float Hs() { return plat::rt().device().Hs; }
inline float T() { return plat::rt().device().T; }
// A text size as it is drawn, at the user's text size: for boxes that are measured from the
// size of the text they hold.
float drawn(float size);

// ---- colours ---------------------------------------------------------------------------------
namespace colors {
inline const Color base{0.25f, 0.34f, 0.39f, 1};
inline const Color light{0.93f, 0.95f, 0.96f, 1};
inline const Color nearWhite{0.97f, 0.98f, 0.98f, 1};
inline const Color pressed{0.49f, 0.57f, 0.62f, 1};  // every menu tile while pressed
inline const Color menuBar{0.65f, 0.68f, 0.72f, 1};
inline const Color section1{0.95f, 0.54f, 0, 1};
inline const Color section2{0.73f, 0, 0.38f, 1};
inline const Color section3{0.27f, 0.67f, 0.77f, 1};
inline const Color section3dark{0.22f, 0.62f, 0.77f, 1};
inline const Color section4{0.74f, 0.75f, 0, 1};
inline const Color about{0.31f, 0.89f, 0.76f, 1};
inline const Color green{0.31f, 0.89f, 0.76f, 1};      // paired left button
inline const Color pinkRed{1, 0.17f, 0.48f, 1};        // paired right button
inline const Color darkLabel{0.23f, 0.23f, 0.25f, 1};  // label of the lone green button
}  // namespace colors

// ---- fonts -----------------------------------------------------------------------------------
// The faces the screens draw in, by the file names the platform maps to the bundled fonts.
namespace fonts {
inline const char* const light = "segoeuil.ttf";
inline const char* const black = "seguibl.ttf";
inline const char* const thin = "HelveticaNeueCyr-UltraLight.ttf";
inline const char* const italic = "seguisli.ttf";
}  // namespace fonts

// ---- frame and navigation bar ----------------------------------------------------------------
void playClick();  // touch02 once on channel 4
// The frame's first steps: the click, and a full-screen background that swallows touches.
Object* buildFrame(Group* view, const Color& background = colors::base);

struct BarButton {
    std::string defaultFile, overFile;
    std::function<bool(const plat::TouchEvent&)> onEvent;
    float width = 0, height = 0;  // honoured for the right button only
    std::string label;            // what a screen reader calls it (the left one: «Назад»)
};
struct NavBarOptions {
    std::string title;
    Color titleColor{0, 0, 0, 1};
    std::string font;
    std::optional<float> fontSize;
    Color backgroundColor;
    std::optional<BarButton> leftButton, rightButton;
};
// Returns the bar group: rectangle, title, left button, right button (in that order).
Group* newNavigationBar(const NavBarOptions& o);
float barHeight();  // h = 0.055 Hs + 20 (below the inset)
float barBottom();  // T + h
// Shrinks a bar's title until it keeps clear of the back button and of a right button
// `rightWidth` wide (0: one of the standard size).
void fitTitle(Object* title, float rightWidth);
// The size a standard bar draws `title` at, which a long title makes smaller than the usual.
float standardTitleSize(const std::string& title);
// The back button of every standard bar.
inline const char* const kBackButton = "images/backbutton8_white.png";
// A bar title's usual face and size.
TextStyle barTitleStyle();
// What the frame and a standard bar titled `title` draw: the back button and the title's face,
// and for a title fitted smaller than usual that size too, with only its own letters.
ScreenNeeds standardBarNeeds(const std::string& title);
// A screen's standard bar: white title in segoeuil.ttf, the back button running `back`.
Group* standardBar(Group* view, const std::string& title, const Color& color,
                   std::function<bool(const plat::TouchEvent&)> back);
// A back action that opens `parent` by the opening rule with a cross-fade of `ms`.
std::function<bool(const plat::TouchEvent&)> backTo(const std::string& parent, double ms);
// The area of a scroll view under the bar: the full width, from the bar's lower edge down to
// `bottom`, scrolling up and down only. Paddings, background and scroll bar are the caller's.
plat::ScrollViewOptions scrollUnderBar(float bottom = H());

// ---- shared controls -------------------------------------------------------------------------
// The label size of the paired, rounded and green buttons.
float pairedLabelSize();
// The paired answer buttons: 0.45 W by H/10, side by side at 0.8 H, white labels in
// segoeuil.ttf at sizeNormal1; the labels drop to `pressedLabelAlpha` while pressed. With
// `darkenFill` the fill darkens too (the card browser); otherwise only the label dims.
struct PairedButtons {
    Group* left;
    Group* right;
};
struct PairAction {
    std::function<bool(const plat::TouchEvent&)> onPress, onRelease;
};
PairedButtons pairedButtons(Group* parent, const std::string& leftLabel, const std::string& rightLabel,
                            PairAction left, PairAction right, float pressedLabelAlpha = 0.4f,
                            bool darkenFill = true);
// The rounded button under a card screen's bar ("Мои карточки", "Мои страхи"): 0.6 W wide, its
// top at `top`, white label at sizeNormal1, fill and label at half opacity while pressed.
Group* roundedButton(Group* parent, const std::string& label, const Color& fill, float top, float width,
                     plat::ButtonAction onRelease);
// A plain full-width button that opens an outside address on release, with the click.
struct LinkStyle {
    float height;
    std::string font;
    float fontSize;
    Color fill, fillOver;
};
Group* linkButton(Group* parent, const std::string& label, const std::string& url, float cy, const LinkStyle& st);
// A pill answer to tap (a round one when square): outlined at rest, green when chosen.
plat::ShapeButtonOptions chipOptions(const std::string& label, float width, float height, bool chosen, float size);
// The green button alone with a dark label, in the size of the paired buttons.
Group* greenButton(Group* parent, const std::string& label, float cx, float cy, const PairAction& action);

// Moves `lower`, a text, down until its first line with letters starts `gap` below the last
// line with letters of `upper` (a text of the same group), so that a heading grown to more lines
// at a large text size does not run into the text under it. Returns how far it moved (0 where
// they are apart already).
float keepTextBelow(Object* upper, Object* lower, float gap = 0);

// ---- line-split layout -----------------------------------------------------------------------
// Cuts `text` at every line break; each piece (empty ones too) becomes a text object added to
// `scroll`, stacked from y = -10, each moving the next top down by factor x its height.
// Returns the y reached. A trailing piece without a final break is laid out as one more block.
struct LineSplitStyle {
    float left;  // left edge, e.g. 0.07 W
    float wrapWidth;
    std::string font = fonts::light;
    float size;
    Color color{0, 0, 0, 1};
};
float lineSplitLayout(plat::ScrollView* scroll, const std::string& text, float factor,
                      const LineSplitStyle& style, std::vector<Object*>* blocks = nullptr);

}  // namespace app
