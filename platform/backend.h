// What the layer needs from the machine. The SDL implementation lives in platform/sdl; the
// rest of the layer never touches SDL.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "device.h"
#include "display.h"

namespace plat {

class Assets;
class Stage;
class Trace;

class FontBackend {
public:
    virtual ~FontBackend() = default;
    // False when the font file cannot be opened (the caller logs it once).
    virtual bool available(const std::string& fontFile) = 0;
    virtual float lineHeight(const std::string& fontFile, float size) = 0;
    virtual float measure(const std::string& fontFile, float size, const std::string& utf8) = 0;
    // The asset file `file` (a face under fonts/, say) may be there now: a face that could not be
    // read from it is read again at its next use.
    virtual void fileArrived(const std::string& file) {}
};

class Renderer {
public:
    virtual ~Renderer() = default;
    // Draws the stage as it is now. Returns false if nothing could be drawn.
    virtual bool draw(Stage& stage) = 0;
    virtual void present() = 0;
    virtual bool savePNG(const std::string& path) = 0;
    // Waits until the GPU has finished the frame (reads one pixel back).
    virtual void finish() {}
    // Forgets decoded images, so the next frame decodes them again (cold-start measurements).
    virtual void dropImageCache() {}
    // Where a picture that cannot be drawn is reported (the runtime's trace, once it takes the
    // renderer); none: not reported.
    void reportProblemsTo(Trace* trace) { problems_ = trace; }
    // A picture that was missing may be there now (the browser fetched it): look again.
    virtual void retryImage(const std::string& file) {}
    // Decodes a picture ahead of its first use, unless its budget is full of pictures in use.
    // The decoding may go on off the main thread after the call.
    virtual void preload(const std::string& file) {}
    // A picture kept that a screen one tap away draws: it stays for the current screen, within
    // the budget, before anything new is prepared (not given up and decoded again later).
    virtual void keepPicture(const std::string& file) {}
    // Takes in what finished decoding ahead; true while some is still decoding.
    virtual bool preparing() { return false; }
    // True when every picture `view` would draw first is at hand; otherwise the ones missing
    // are decoded off the drawing thread and each call does a slice of making them textures.
    // Where pictures cannot be decoded off it (no threads), always true: the frame does it.
    virtual bool picturesReady(Group& view) { return true; }
    // Another screen was opened: what the earlier ones asked for may make room.
    virtual void newScreen() {}
    // A screen is about to be opened: what is drawn or prepared from now on is kept before
    // anything older when decoded pictures go over their budget.
    virtual void newEpoch() {}
    // The budget of decoded pictures, what they take now, and whether one is kept.
    virtual void setImageBudget(size_t bytes) {}
    virtual size_t imageBytes() const { return 0; }
    virtual bool keepsPicture(const std::string& file) const { return false; }
    // The screen will not show the picture soon: its texture goes now rather than waiting for
    // the budget, unless it was drawn in the last frame.
    virtual void releasePicture(const std::string& file) {}
    // Rasterises the glyphs of `chars` in a face and size ahead of their first use.
    virtual void preloadGlyphs(const std::string& font, float size, const std::string& chars) {}
    // The device took another size (a turned phone, a resized window): draw at that size from
    // now on, with nothing kept that was fitted to the old one. False: this renderer cannot
    // (an offscreen one has its surface's size), and the runtime makes another when it needs one.
    virtual bool resize(const Device& d) { return false; }

protected:
    Trace* problems_ = nullptr;
};

// A decoded sound on the machine's mixer.
struct SoundData {
    virtual ~SoundData() = default;
};

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    virtual bool open() = 0;  // false: no device; the layer goes on silently
    virtual std::shared_ptr<SoundData> load(const std::string& path, bool stream) = 0;
    // Decodes a sound (or opens a stream) ahead of the load that will ask for it; the decoding
    // may go on off the main thread after the call.
    virtual void prepare(const std::string& path, bool stream) {}
    // Takes in what finished decoding ahead; true while some is still decoding.
    virtual bool preparing() { return false; }
    // True when every picture `view` would draw first is at hand; otherwise the ones missing
    // are decoded off the drawing thread and each call does a slice of making them textures.
    // Where pictures cannot be decoded off it (no threads), always true: the frame does it.
    virtual bool picturesReady(Group& view) { return true; }
    // Another screen was opened: what the earlier ones asked for may make room.
    virtual void newScreen() {}
    // ch is 1..8; loops: 0 once, -1 endless.
    virtual void play(int ch, const std::shared_ptr<SoundData>& s, bool stream, int loops) = 0;
    // How long one pass of a sound lasts, or < 0 when the device cannot tell.
    virtual double lengthMs(const std::shared_ptr<SoundData>& s) { return -1; }
    // Plays as play() would sound now had it been called `fromMs` ago (a sound held while the
    // machine kept audio locked); one that would have ended by then is not played.
    virtual void playFrom(int ch, const std::shared_ptr<SoundData>& s, bool stream, int loops, double fromMs) {
        play(ch, s, stream, loops);
    }
    virtual void stop(int ch) = 0;
    virtual void stopAll() = 0;
    virtual void volume(int ch, float v) = 0;
};

class Services {
public:
    virtual ~Services() = default;
    virtual bool openURL(const std::string& url) = 0;
    virtual void setScreenSaver(bool allowed) = 0;
    // A file in the documents directory was replaced (the browser then copies the directory
    // into its lasting storage).
    virtual void filesChanged(const std::string& name) {}

    // The vibration motor. A pattern alternates on and off times in ms, starting with on:
    // {80} is one short pulse, {80, 120, 80} two. Desktops have none and do nothing.
    virtual bool canVibrate() { return false; }
    virtual void vibrate(const std::vector<int>& pattern) {}

    // The system's share sheet with a link; false where there is none (the layer then opens the
    // service's own share page).
    virtual bool share(const std::string& url) { return false; }
    // Hands a number to the phone's dialer; false where there is none (desktops).
    virtual bool dial(const std::string& number) { return false; }

    // Typing: `on` shows the on-screen keyboard (phones) and starts text events, which the
    // backend hands to Runtime::textInput. False from hasTextInput: no way to type at all.
    virtual bool hasTextInput() { return true; }
    virtual void textInput(bool on) {}

    // A file the user exports: a download (web) or the share sheet (phones). `handled` false
    // leaves it to the layer, which writes it into userDocumentsDir(). `where` tells the user
    // where it went (a path, or empty when the system says it itself).
    struct Export {
        bool handled = false, ok = false;
        std::string where, error;
    };
    virtual Export exportFile(const std::string& name, const std::string& mime, const std::string& bytes) {
        return {};
    }
    // The user's own documents folder (not the app's private one); empty if unknown.
    virtual std::string userDocumentsDir() { return ""; }
};

// Loads a backend font/renderer suitable for headless use; defined in platform/sdl.
// The faces come from `assets`, which maps the names the screens use to the bundled files;
// a face that cannot be read is reported to `trace`.
std::unique_ptr<FontBackend> makeFontBackend(const Assets& assets, Trace& trace);
std::unique_ptr<Renderer> makeOffscreenRenderer(int w, int h, const std::string& assetDir,
                                                const std::string& fontDir);
// The device's whole screen, the app drawn into its column (letterboxed on a landscape screen).
std::unique_ptr<Renderer> makeOffscreenRenderer(const Device& d, const std::string& assetDir,
                                                const std::string& fontDir);
std::unique_ptr<AudioDevice> makeAudioDevice();
// A renderer into a window of its own that is never shown to the user ("offscreen" video
// driver): `driver` is "opengl", "software" or empty for the default. Null if unavailable.
std::unique_ptr<Renderer> makeWindowRenderer(int w, int h, const std::string& assetDir, const std::string& driver);
std::unique_ptr<Services> makeServices();
// Decodes an image file; false if it is missing or broken. Used by asset checks.
bool decodeImage(const std::string& path, int* w = nullptr, int* h = nullptr);
// Decodes a sound file whole and returns its length in ms, or -1.
double decodeSoundMs(const std::string& path);
std::string prefPath();  // the per-app documents directory of the system

}  // namespace plat
