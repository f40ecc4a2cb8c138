// The app's shared state and helpers: config, myapp and the globals, navigation and the back
// key, the screen frame and navigation bar, the saved-card file, the line-split layout.
// Screens include this header (and platform headers), never SDL.
#pragma once
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../platform/identity.h"
#include "../platform/runtime.h"
#include "../platform/sound.h"
#include "../platform/widgets.h"
#include "screen.h"

namespace plat {
struct FileError;
struct KeyEvent;
}  // namespace plat

namespace app {

using plat::Color;
using plat::Group;
using plat::Object;

// ---- config ----------------------------------------------------------------------------------
struct Config {
    const char* name = "РовнодухLite";
    const char* version = ROVNODUKH_VERSION;
    const char* packageId = ROVNODUKH_APP_ID;
    int fps = 60;
    bool contentScaling = false;
    const char* buildMode = "release";
};
extern const Config config;

// ---- settings: outside addresses -------------------------------------------------------------
// Every way out of the app leads to one of the project's own pages: site/ beside the assets as
// local files, or under ROVNODUKH_SITE_URL when the build names a deployed site.
namespace settings {
inline const char* const kSiteFolder = "site";
inline const char* const kHelpPage = "help.html";        // finding a specialist, emergency numbers
inline const char* const kAboutPage = "about.html";      // the app, its authors, its licence
inline const char* const kPrivacyPage = "privacy.html";  // what the app keeps, and where
inline const char* const kDiaryTemplate = "dnevnik-shablon.csv";
// The build's site prefix ("" for local files).
std::string siteUrl();
// The folder the local pages are read from: site/ beside the assets folder.
std::string pagesDir();
// A page of site/ by file name (with an optional "#anchor"), as the system opens it.
std::string pageUrl(const std::string& page);
// The same for the pages in `dir` (pageUrl's folder is pagesDir()).
std::string pageUrlIn(const std::string& dir, const std::string& page);
std::string appPageUrl();       // shared from the main menu
std::string storeUrl();         // the full edition's store page: the app's page until it exists
std::string psychologistUrl();  // how to find a specialist
std::string makerUrl();         // the project's page
std::string foundationUrl();    // who supported the project
std::string privacyUrl();
std::string diaryTemplateUrl();
// The names the link buttons show: what each opens.
inline const char* const psychologistLabel = "Как найти специалиста";
inline const char* const makerLabel = "О проекте и авторах";
inline const char* const foundationLabel = "Кто поддержал проект";
}  // namespace settings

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

// ---- globals ---------------------------------------------------------------------------------
// Saved-card flags of the card browser, indexed 1..29 (entry 0 unused).
extern std::array<int, 30> checked;
// "Мои карточки"'s own copy: empty until first read, then indexed 1..29.
extern std::vector<int> parcedData;
extern plat::SoundHandle touch02;
extern float sizeHeader1, sizeHeader2, sizeHeader3, sizeHeader4, sizeNormal1, sizeNormal4;
extern std::optional<std::string> enterTextText01;
inline const char* const kNoCardsNotice = "Сохраненных карточек нет. ";
inline const char* const kCardFile = "myfile5.txt";

struct MyApp {
    plat::Theme theme = plat::Theme::Android;
};
extern MyApp myapp;

// ---- start-up --------------------------------------------------------------------------------
// The start-up sequence: globals, back key, splash for 3000 ms, then the main menu.
void start();
// The same, where the browser's page has already shown the splash for `ms`, drawn by itself
// while the code loaded: the splash stands that much less.
void startAfterSplashOf(double ms);
// Resets every global to its state before start-up (a fresh launch in tests).
void resetGlobals();

// ---- navigation ------------------------------------------------------------------------------
// The opening rule: discard every hidden scene, then open the target.
bool openScene(const std::string& id, const std::string& effect = "crossFade", double ms = 350);
// The game's exception: open without discarding hidden scenes.
bool openSceneKeepHidden(const std::string& id, double ms);
// The hardware key handler.
bool backblock(const plat::KeyEvent& e);
void backAction();

// ---- frame and navigation bar ----------------------------------------------------------------
void playClick();  // touch02 once on channel 4
// The frame's first steps: the click, and a full-screen background that swallows touches.
Object* buildFrame(Group* view, const Color& background = colors::base);

struct BarButton {
    std::string defaultFile, overFile;
    std::function<bool(const plat::TouchEvent&)> onEvent;
    float width = 0, height = 0;  // honoured for the right button only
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

// ---- saved-card file -------------------------------------------------------------------------
// Reads myfile5.txt into flags[1..29] (resizing an empty vector). On failure logs
// "File error: <system message>" and keeps the array; a missing file also sets enterTextText01.
bool readCardFlags(std::array<int, 30>& flags, plat::FileError* status = nullptr);
bool readCardFlags(std::vector<int>& flags, plat::FileError* status = nullptr);
// Writes flags[1..29] as 29 digits, replacing the file atomically; on failure logs
// "File error: <system message>" and leaves the file as it was.
bool writeCardFlags(const std::array<int, 30>& flags, plat::FileError* status = nullptr);
bool writeCardFlags(const std::vector<int>& flags, plat::FileError* status = nullptr);
// Sets the given cards' flags (card -> flag) in the file as it is now, under the file's lock, so
// that what another window saved meanwhile stays; `flags` then holds the whole file. False, with
// the file as it was, when it could not be read or written.
bool updateCardFlags(const std::map<int, int>& changes, std::vector<int>& flags, plat::FileError* status = nullptr);
bool updateCardFlags(const std::map<int, int>& changes, std::array<int, 30>& flags,
                     plat::FileError* status = nullptr);
// The 29-digit text of a flag array (values outside 0..9 are written as 0).
std::string cardFlagsText(const std::vector<int>& flags);
// Tells the user in the app's alert that the saved cards could not be read or written, once
// per screen visit (`told` belongs to the visit).
void tellCardFileFailure(bool reading, const plat::FileError& error, bool& told);
// The machine's lasting storage failed after a document was written (see Runtime's
// storageProblem): the user is told in the app's alert.
void tellStorageProblem(const std::string& kind, const std::vector<std::string>& files, int code);
inline const char* const kCardsNotWrittenTitle = "Карточки не сохранены";
inline const char* const kCardsNotReadTitle = "Не удалось открыть карточки";
// What "Мои карточки" lists in place of its cards when the file exists but cannot be read.
inline const char* const kCardsUnreadNotice =
    "Сохранённые карточки не удалось прочитать. Файл с ними не тронут.";
// Set by the card browser while it has answers that are not yet in the file; run when the app
// ends or goes to the background.
extern std::function<void()> pendingCardWrite;

// ---- the user's settings file -----------------------------------------------------------------
// settings.json in the documents directory, replaced atomically like the card file. A file that
// is missing gives the defaults; one that is unreadable too, with a "File error: " log line, and
// it is not written over. Keys this version does not know are kept when it is rewritten, and so
// are the keys of a damaged file that can still be read (its text is kept as
// settings.json.damaged). Every change re-reads the file under its lock.
inline const char* const kSettingsFile = "settings.json";
// The stored value of `key`, or null when it is not there.
plat::json setting(const std::string& key);
// Stores one key, keeping every other; false (and a log line) when it could not be written.
bool storeSetting(const std::string& key, const plat::json& value);
// Breathing pulses on a device that can vibrate; on unless the user switched them off.
bool vibrationOn();
// Stores the choice; false (and a log line) when the file could not be written.
bool setVibrationOn(bool on);

// ---- screen measures -------------------------------------------------------------------------
inline float W() { return float(plat::rt().device().W); }
inline float H() { return float(plat::rt().device().H); }
inline float Ws() { return plat::rt().device().Ws; }
inline float Hs() { return plat::rt().device().Hs; }
inline float T() { return plat::rt().device().T; }

}  // namespace app
