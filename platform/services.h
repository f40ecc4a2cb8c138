// The system's services as the screens see them: alerts (the system dialog, drawn on the
// alerts layer), opening URLs (the store page among them), sharing, and the idle timer
// (screen saver). Headless runs only trace them; a window hands them to the machine through
// its Services backend.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backend.h"
#include "device.h"
#include "display.h"
#include "trace.h"

namespace plat {

// Percent-encodes every byte of `s` outside the unreserved set and `keep` ("/" for a path).
std::string urlEncode(const std::string& s, const std::string& keep = "");

// button: 1..n for a button, 0 when the alert was closed without one.
using AlertListener = std::function<void(int button)>;

class SystemServices {
public:
    SystemServices(Group* alertLayer, const Device& device, bool headless, Trace& trace)
        : layer_(alertLayer), device_(device), headless_(headless), trace_(trace) {}
    void setBackend(std::unique_ptr<Services> s) { backend_ = std::move(s); }

    // `largeTitle`: the title is one short thing to read at a glance (a phone number), drawn
    // several times larger and centred.
    void alert(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
               AlertListener listener, bool largeTitle = false);
    bool alertOpen() const { return !alerts_.empty(); }
    size_t alertCount() const { return alerts_.size(); }  // open alerts, stacked
    Group* alertView() const;                             // the topmost alert's view, or null
    void answerAlert(int button);                         // 0 = close without a button
    json openAlert() const;  // title, message, buttons of the topmost alert, or null
    void clear() { alerts_.clear(); }
    // The open alerts drawn again at the device's present size, in their order, still open.
    void layoutAgain();
    // While a screen is built again, an alert it opens that is open already (a notice its
    // create gives) is not opened a second time.
    void holdRepeats(bool on) { holdRepeats_ = on; }

    void share(const std::string& service, const std::string& url, const std::string& image);
    void openURL(const std::string& url);
    // Opens the dialer with `number` (traced as the address "tel:NUMBER"). False where no
    // dialer exists or it would not open: headless stands in for the phone it was given.
    bool dial(const std::string& number);
    void setIdleTimer(bool on);
    bool idleTimer() const { return idle_; }
    // A file in the documents directory was replaced: the backend may keep it somewhere lasting.
    void filesChanged(const std::string& name) {
        if (backend_ && !headless_) backend_->filesChanged(name);
    }

    // Vibration: headless stands in for the phone it was given, and Android phones have a
    // motor. Each pattern is traced as {"ev":"vibrate","pattern":[...]}.
    bool canVibrate() const;
    void vibrate(const std::vector<int>& pattern);
    // Typing: headless takes it from scripts; a window asks its backend.
    // The status bar in its default style: these systems draw it so already.
    void setStatusBarDefault() {}
    bool hasTextInput() const { return headless_ || (backend_ && backend_->hasTextInput()); }
    void textInput(bool on);
    // An export handed to the backend (download, share sheet); `handled` false: not taken.
    Services::Export exportFile(const std::string& name, const std::string& mime, const std::string& bytes);
    // The user's documents folder from the backend; empty headless or unknown.
    std::string userDocumentsDir() { return backend_ && !headless_ ? backend_->userDocumentsDir() : ""; }

private:
    struct AlertState {
        int id;
        std::vector<std::string> buttons;
        AlertListener listener;
        Group* view;
        std::string title, message;
        bool largeTitle = false;
    };
    void buildAlertView(AlertState& a);

    Group* layer_;
    const Device& device_;
    bool headless_;
    Trace& trace_;
    std::unique_ptr<Services> backend_;
    std::vector<AlertState> alerts_;
    int nextAlertId_ = 1;
    bool idle_ = true;
    bool holdRepeats_ = false;
};

}  // namespace plat
