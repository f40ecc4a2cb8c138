// Input: one touch at a time routed to the objects under it (touch handlers front to back,
// then taps on release), drags inside scroll views handed to the view, and keys to the app's
// key handler. Only the current screen and what lies above it take input; an open alert takes
// it all.
#pragma once
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "device.h"
#include "display.h"
#include "scenes.h"
#include "services.h"
#include "stage.h"
#include "trace.h"

namespace plat {

struct KeyEvent {
    std::string key;    // "back", "volumeUp", "a", ...
    std::string phase;  // "down" or "up"
};
using KeyHandler = std::function<bool(const KeyEvent&)>;

// One edit of the text field being typed into: text to append, one character erased, or the
// end of typing (Enter).
struct TextEdit {
    std::string insert;
    bool erase = false;
    bool done = false;
};
using TextHandler = std::function<void(const TextEdit&)>;

class Input {
public:
    // `scrollViews`: every scroll view alive, as the runtime keeps them.
    Input(Stage& stage, const Scenes& scenes, SystemServices& services, const Device& device, Trace& trace,
          const std::vector<ScrollView*>& scrollViews)
        : stage_(stage),
          scenes_(scenes),
          services_(services),
          device_(device),
          trace_(trace),
          scrollViews_(scrollViews) {}
    // Screen coordinates in device pixels.
    void touchDown(float x, float y);
    void touchMove(float x, float y);
    void touchUp(float x, float y);
    // The touch became something else (a second finger: the system's pinch): it ends without a tap.
    void touchCancel();
    bool touchActive() const { return touch_.active; }
    // A mouse wheel or touch-pad scroll at a point: moves the scroll area under it by dy (and
    // dx) content units; false when no scroll area lies under the point.
    bool wheel(float x, float y, float dy, float dx = 0);
    // Page Up, Page Down, Home and End scroll the current screen's main scroll area; then every
    // key goes to the key handler.
    void key(const std::string& key, const std::string& phase);
    void releaseKeys() {  // forgets keys whose "up" will not come
        heldKeys_.clear();
        focusKeys_.clear();
    }
    ScrollView* mainScrollView();  // the current screen's largest visible scroll area, or null
    void setKeyHandler(KeyHandler h) { keyHandler_ = std::move(h); }
    // The keyboard's focus (Tab, the arrows, Enter, Space): offered each key pressed while no
    // text is typed and no finger is down, before anything else; true when it took the key,
    // whose release then goes no further either. `touched` runs at every touch.
    void setFocusKeys(std::function<bool(const std::string& key)> take, std::function<void()> touched) {
        focusTake_ = std::move(take);
        focusTouched_ = std::move(touched);
    }
    // Typing into a text field: `h` gets every edit until stopTextInput (or the next start).
    // While typing, "backspace" erases and "return" ends typing; otherwise Backspace is the
    // back key (the window's habit).
    void startTextInput(TextHandler h);
    void stopTextInput();
    bool textInputActive() const { return bool(textHandler_); }
    // While a screen is built again at another size, typing stopped and started again keeps
    // the system's keyboard as it is; at the end the keyboard follows what the screen wants.
    void holdKeyboard(bool on);
    void textInput(const std::string& utf8);  // typed text, from the backend or a script
    void objectRemoved(Object* o);            // forgets it as the touch's focus or tap candidate

private:
    struct Touch {
        bool active = false;
        float x0 = 0, y0 = 0, x = 0, y = 0;
        Object* focus = nullptr;
        std::vector<Object*> taps;
    };
    bool onLeftScreen(const Object* o) const;

    Stage& stage_;
    const Scenes& scenes_;
    SystemServices& services_;
    const Device& device_;
    Trace& trace_;
    const std::vector<ScrollView*>& scrollViews_;
    Touch touch_;
    KeyHandler keyHandler_;
    TextHandler textHandler_;
    bool keyboardHeld_ = false, keyboardWas_ = false;
    std::set<std::string> heldKeys_;
    std::function<bool(const std::string&)> focusTake_;
    std::function<void()> focusTouched_;
    std::set<std::string> focusKeys_;  // pressed keys the focus took: their release is its too
};

}  // namespace plat
