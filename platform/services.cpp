/*
 * Keeps a stack of modal alerts drawn on one layer and passes other requests, such as opening a
 * URL or vibrating, to a replaceable backend. A new alert goes on top of the stack and gets its
 * view there; a tap on it leads to answerAlert, which removes the alert and then tells its
 * listener which button was chosen. Backend requests are written to the trace first, so a headless
 * run records them too, though it stops before the backend. The backend may be unset, so it is
 * tested before each use.
 */
#include "services.h"

#include <cctype>

#include "widgets.h"

namespace plat {

void SystemServices::alert(const std::string& title, const std::string& message,
                           const std::vector<std::string>& buttons, AlertListener listener, bool largeTitle) {
    // The whole stack is searched, not just the top. A repeat is dropped before anything is
    // traced, and its listener is discarded: the alert already open keeps its own.
    if (holdRepeats_)
        for (const AlertState& a : alerts_)
            if (a.title == title && a.message == message && a.buttons == buttons) return;
    json ev = {{"ev", "alert"}, {"title", title}, {"message", message}, {"buttons", buttons}};
    if (largeTitle) ev["large"] = true;
    trace_.emit(ev);
    AlertState a{nextAlertId_++, buttons, std::move(listener), nullptr, title, message, largeTitle};
    alerts_.push_back(std::move(a));
    // Built from the stored element, since the view pointer has to be written into the stack's
    // entry.
    buildAlertView(alerts_.back());
}

// Ids, listeners and stack order stay as they are and nothing is traced. Going from bottom to top
// builds the topmost alert's view last.
void SystemServices::layoutAgain() {
    for (AlertState& a : alerts_) {
        removeObject(a.view);
        buildAlertView(a);
    }
}

void SystemServices::buildAlertView(AlertState& a) {
    const float W = float(device_.W), H = float(device_.H);
    const bool ios = device_.platform == "ios";
    Group* v = newGroup(layer_);
    v->name = "alert";
    a.view = v;
    // The handlers capture the id by value: a reference to the entry would dangle once the vector
    // grows or pops. Comparing it with the top entry also makes a late tap on a covered or closed
    // alert do nothing.
    int id = a.id;
    Object* dim = newRect(v, W / 2, H / 2, W, H);
    dim->fill = {0, 0, 0, 0.45f};
    dim->name = "alert-dim";
    dim->onTouch = [](const TouchEvent&) { return true; };
    dim->onTap = [this, id](const TapEvent&) {
        if (!alerts_.empty() && alerts_.back().id == id) answerAlert(0);
        return true;
    };
    const float bw = W * (ios ? 0.72f : 0.82f);
    const float pad = W * 0.05f;
    const float titleSize = W / 20, msgSize = W / 26, btnSize = W / 24;
    const float btnH = W * 0.13f;
    Group* box = newGroup(v);
    const bool centred = ios || a.largeTitle;
    // Both texts are created at 0, 0 before the background, because their measured heights decide
    // the height of the box; they get their real positions further down.
    Object* title = newText(box, a.title, 0, 0, "seguibl.ttf", a.largeTitle ? titleSize * 3 : titleSize,
                            bw - 2 * pad, centred ? Align::Center : Align::Left);
    title->fill = {0.1f, 0.1f, 0.12f, 1};
    Object* msg = newText(box, a.message, 0, 0, "segoeuil.ttf", msgSize, bw - 2 * pad,
                          ios ? Align::Center : Align::Left);
    msg->fill = {0.2f, 0.2f, 0.22f, 1};
    size_t n = a.buttons.size();
    bool stacked = n > 2;  // both looks stack three buttons, two stay side by side
    // One or two buttons take a single row. With W = 400 a row is 52 high, so three stacked
    // buttons take 156.
    float btnBlock = stacked ? btnH * float(n) : btnH;
    float boxH = pad + title->height + pad * 0.5f + msg->height + pad + btnBlock;
    float top = (H - boxH) / 2;
    Object* bg = newRoundedRect(box, W / 2, H / 2, bw, boxH, W * (ios ? 0.035f : 0.012f));
    bg->fill = {0.98f, 0.98f, 0.98f, 1};
    bg->name = "alert-box";
    bg->role = Role::Hidden;  // it only keeps taps off the screen below: not a button to read
    bg->onTouch = [](const TouchEvent&) { return true; };
    bg->onTap = [](const TapEvent&) { return true; };
    box->adopt(title);
    box->adopt(msg);
    float left = (W - bw) / 2;
    title->anchorX = centred ? 0.5f : 0;
    title->anchorY = 0;
    title->x = centred ? W / 2 : left + pad;
    title->y = top + pad;
    msg->anchorX = ios ? 0.5f : 0;
    msg->anchorY = 0;
    msg->x = ios ? W / 2 : left + pad;
    msg->y = title->y + title->height + pad * 0.5f;
    float by = top + boxH - btnBlock;
    for (size_t i = 0; i < n; ++i) {
        ShapeButtonOptions o;
        o.label = a.buttons[i];
        o.fontSize = btnSize;
        o.font = "segoeuil.ttf";
        o.fillDefault = {0.98f, 0.98f, 0.98f, 1};
        o.fillOver = {0.88f, 0.9f, 0.92f, 1};
        o.labelDefault = {0.0f, 0.45f, 0.75f, 1};
        o.labelOver = {0.0f, 0.45f, 0.75f, 0.5f};
        // The buttons leave 1 unit free at each side of the box. On iOS with W = 400 the box is
        // 288 wide and starts at 56, so two buttons are 143 wide with centres at 128.5 and 271.5.
        float w = stacked ? bw - 2 : (bw - 2) / float(n);
        o.width = w;
        o.height = btnH - 2;
        int button = int(i) + 1;
        o.onRelease = [this, id, button](const TouchEvent&) {
            if (!alerts_.empty() && alerts_.back().id == id) answerAlert(button);
            return true;
        };
        Group* b = newShapeButton(box, o);
        b->name = "alert-button";
        if (stacked) {
            b->x = W / 2;
            b->y = by + btnH * (float(i) + 0.5f);
        } else {
            b->x = left + 1 + w * (float(i) + 0.5f);
            b->y = by + btnH / 2;
        }
    }
}

// Closes only the topmost alert. A number outside the button range counts as a close without a
// button: with two buttons, 3 becomes 0.
void SystemServices::answerAlert(int button) {
    if (alerts_.empty()) return;
    AlertState a = std::move(alerts_.back());
    alerts_.pop_back();
    if (button < 0 || button > int(a.buttons.size())) button = 0;
    json ev = {{"ev", "alert-answer"}};
    if (button == 0)
        ev["button"] = "cancel";
    else
        ev["button"] = button;
    trace_.emit(ev);
    removeObject(a.view);
    // Called last, when the entry and its view are gone, so the listener can open another alert
    // without disturbing this one.
    if (a.listener) a.listener(button);
}

json SystemServices::openAlert() const {
    if (alerts_.empty()) return nullptr;
    auto& a = alerts_.back();
    return {{"title", a.title}, {"message", a.message}, {"buttons", a.buttons}};
}

std::string urlEncode(const std::string& s, const std::string& keep) {
    static const char* hex = "0123456789ABCDEF";
    std::string o;
    // The unsigned type keeps bytes from 0x80 up non-negative, as isalnum and the table lookups
    // need: 0xC3 becomes "%C3".
    for (unsigned char c : s) {
        if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || keep.find(char(c)) != std::string::npos) {
            o += char(c);
        } else {
            o += '%';
            o += hex[c >> 4];
            o += hex[c & 15];
        }
    }
    return o;
}

// The image goes into the trace only. When the backend does not take the share, a service other
// than facebook opens nothing unless the URL is a local file.
void SystemServices::share(const std::string& service, const std::string& url, const std::string& image) {
    trace_.emit({{"ev", "share"}, {"service", service}, {"url", url}, {"image", image}});
    if (!backend_ || headless_ || backend_->share(url)) return;
    // No share sheet (a desktop): the service's own web share page stands in for it. A page
    // on this machine cannot be shared through a web page, so it opens for the user instead.
    if (url.rfind("file://", 0) == 0)
        backend_->openURL(url);
    else if (service == "facebook")
        backend_->openURL("https://www.facebook.com/sharer/sharer.php?u=" + urlEncode(url));
}

void SystemServices::openURL(const std::string& url) {
    trace_.emit({{"ev", "url"}, {"url", url}});
    if (backend_ && !headless_ && !backend_->openURL(url)) trace_.log("could not open " + url);
}

bool SystemServices::dial(const std::string& number) {
    trace_.emit({{"ev", "url"}, {"url", "tel:" + number}});
    if (headless_) return device_.platform == "android" || device_.platform == "ios";
    return backend_ && backend_->dial(number);
}

bool SystemServices::canVibrate() const {
    if (headless_) return device_.platform == "android";
    return backend_ && backend_->canVibrate();
}

void SystemServices::vibrate(const std::vector<int>& pattern) {
    trace_.emit({{"ev", "vibrate"}, {"pattern", pattern}});
    if (backend_ && !headless_) backend_->vibrate(pattern);
}

void SystemServices::textInput(bool on) {
    trace_.emit({{"ev", "textInput"}, {"on", on}});
    if (backend_ && !headless_) backend_->textInput(on);
}

Services::Export SystemServices::exportFile(const std::string& name, const std::string& mime,
                                            const std::string& bytes) {
    trace_.emit({{"ev", "export"}, {"file", name}, {"mime", mime}, {"bytes", bytes.size()}});
    if (backend_ && !headless_) return backend_->exportFile(name, mime, bytes);
    return {};
}

// True lets the screen saver run. The value is stored even without a backend, so idleTimer()
// reports the last request.
void SystemServices::setIdleTimer(bool on) {
    idle_ = on;
    trace_.emit({{"ev", "idle"}, {"on", on}});
    if (backend_ && !headless_) backend_->setScreenSaver(on);
}

// The pointer lasts only until the alert is answered or layoutAgain replaces its view.
Group* SystemServices::alertView() const { return alerts_.empty() ? nullptr : alerts_.back().view; }

}  // namespace plat
