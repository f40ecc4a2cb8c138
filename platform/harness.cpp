/*
 * Drives a running app from code or from a script: it builds a Runtime, feeds it touches, wheel
 * turns, keys, typed text and alert answers, and passes time through the host. A script enters at
 * runScript, which cuts the stream into lines and hands them to runLine, where the arguments are
 * checked before the matching method runs. What the app shows is looked up through stageObjects,
 * one flat list in drawing order behind findText, tapText and dumpStage; what it did is read from
 * the trace with since. State between calls lives in rt_. The object pointers carry no ownership,
 * so use them before more time is passed.
 */
#include "harness.h"
#include "input.h"
#include "scenes.h"
#include "services.h"
#include "stage.h"
#include "trace.h"

#include "access.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace plat {

Harness::Harness(Options o) : rt_(std::make_unique<Runtime>(std::move(o))) {}
Harness::~Harness() = default;

// The zero-length advance comes after the app's start code, so the host handles what that code set
// up before the first input or wait.
void Harness::start(const std::function<void()>& appStart) {
    appStart();
    host().advance(0);
}

void Harness::wait(double ms) { host().advanceInFrames(ms); }

// These three pass no time themselves; a gesture built from them needs a wait between the steps if
// frames are to run.
void Harness::down(float x, float y) { rt_->input().touchDown(x, y); }
void Harness::move(float x, float y) { rt_->input().touchMove(x, y); }
void Harness::up(float x, float y) { rt_->input().touchUp(x, y); }

// One frame of 1/60 s (about 16.7 ms) passes between press and release, so the app runs with the
// finger down before it goes up.
void Harness::tap(float x, float y) {
    rt_->input().touchDown(x, y);
    wait(1000.0 / 60.0);
    rt_->input().touchUp(x, y);
}

void Harness::drag(float x0, float y0, float x1, float y1, double ms) {
    rt_->input().touchDown(x0, y0);
    // About one move per frame: 110 ms gives int(6.6) = 6 steps of 18.3 ms each. The floor of 2
    // keeps a very short drag, even one of 0 ms, from turning into a press and release without
    // moves, and keeps the division below from being by zero.
    int steps = std::max(2, int(ms / (1000.0 / 60.0)));
    for (int i = 1; i <= steps; ++i) {
        wait(ms / steps);
        float p = float(i) / float(steps);
        rt_->input().touchMove(x0 + (x1 - x0) * p, y0 + (y1 - y0) * p);
    }
    // The last step has p = 1, so the finger has already reached the end point and the release
    // adds no jump.
    rt_->input().touchUp(x1, y1);
}

bool Harness::wheel(float x, float y, float dy) { return rt_->input().wheel(x, y, dy); }

void Harness::back() {
    rt_->input().key("back", "down");
    rt_->input().key("back", "up");
}

void Harness::key(const std::string& name) {
    rt_->input().key(name, "down");
    rt_->input().key(name, "up");
}

// The button goes on unchanged: runLine sends 0 for cancel and counts real buttons from 1. False
// means there was no alert to answer.
bool Harness::answerAlert(int button) {
    if (!rt_->system().alertOpen()) return false;
    rt_->system().answerAlert(button);
    return true;
}

bool Harness::screenshot(const std::string& path) { return host().screenshot(path); }

// `mark` is an index into the trace's events, such as their count before an action. An empty `ev`
// matches every event, and a mark at or past the end gives an empty list. The events are copied,
// so the result stays valid as the trace grows.
std::vector<json> Harness::since(size_t mark, const std::string& ev) const {
    std::vector<json> out;
    auto& t = rt_->trace().events();
    for (size_t i = mark; i < t.size(); ++i)
        if (ev.empty() || t[i]["ev"] == ev) out.push_back(t[i]);
    return out;
}

// Parent first, then its children in order, which keeps the list in drawing order. The cast holds
// only because kind was checked just before.
static void walk(Object* o, std::vector<Object*>& out) {
    out.push_back(o);
    if (o->kind == Kind::Group)
        for (auto& c : static_cast<Group*>(o)->children) walk(c.get(), out);
}

// Scenes come first, then the top layer, then alerts, so a later entry lies above an earlier one.
// A hidden scene view is skipped with all its contents, but a hidden object inside a shown view is
// still listed; callers that care must ask visibleInTree.
std::vector<Object*> stageObjects(Runtime& r) {
    std::vector<Object*> out;
    Stage& st = r.stage();
    for (auto& v : st.scenes()->children)
        if (v->isVisible) walk(v.get(), out);
    for (auto& c : st.top()->children) walk(c.get(), out);
    for (auto& c : st.alerts()->children) walk(c.get(), out);
    return out;
}

// Climbs from the object until it meets the ancestor directly under the scenes or alerts layer;
// for a scene, the view is then matched to its id. Anything else, such as an object in the top
// layer, gives an empty string.
std::string sceneOfObject(Runtime& r, Object* o) {
    for (Object* p = o; p; p = p->parent) {
        if (p->parent == r.stage().scenes()) {
            for (auto& id : r.scenes().sceneIds())
                if (auto* s = r.scenes().scene(id); s && s->view == p) return id;
        }
        if (p->parent == r.stage().alerts()) return "alert";
    }
    return "";
}

std::vector<Object*> Harness::allObjects() { return stageObjects(*rt_); }
std::string Harness::sceneOf(Object* o) { return sceneOfObject(*rt_, o); }

// Does not stop at the first match: the last one in drawing order wins, so of two equal texts the
// upper one is returned. Null when none matches.
Object* Harness::findText(const std::string& text, bool onlyShown) {
    host().advance(0);
    Object* found = nullptr;
    for (Object* o : allObjects()) {
        if (o->kind != Kind::Text || o->text() != text) continue;
        if (onlyShown && (!o->visibleInTree() || o->effectiveAlpha() <= 0)) continue;
        found = o;
    }
    return found;
}

bool Harness::tapText(const std::string& text, std::string* err) {
    host().advance(0);
    const float W = float(rt_->device().W), H = float(rt_->device().H);
    bool any = false;
    auto objs = allObjects();
    // Topmost first: the last drawn is on top.
    for (auto it = objs.rbegin(); it != objs.rend(); ++it) {
        Object* o = *it;
        if (o->kind != Kind::Text || o->text() != text || !o->visibleInTree() || o->effectiveAlpha() <= 0)
            continue;
        any = true;
        // The tap aims at the middle of the part on screen, not of the whole text: a shown part at
        // (10, 20) sized 100 by 40 is tapped at (60, 40). A match with no shown part is passed
        // over for the next one below.
        RectF b = shownPart(o, W, H);
        if (b.w <= 0 || b.h <= 0) continue;
        // Time passes inside tap and the app may change its objects, so the loop must not go on
        // with the list afterwards.
        tap(b.x + b.w / 2, b.y + b.h / 2);
        return true;
    }
    // `any` separates a text that was found but lies outside the screen from one that is absent or
    // hidden.
    if (err)
        *err = std::string(any ? "every text " : "no visible text ") + scriptQuote(text) +
               (any ? " is off screen" : "");
    return false;
}

json dumpStage(Runtime& r) {
    Host(r).advance(0);
    json arr = json::array();
    // Indexed by the numeric value of Kind, so the names must stay in the order of that enum and a
    // new kind needs its name at the same position.
    static const char* kinds[] = {"group", "rect", "roundedRect", "circle", "image", "text"};
    for (Object* o : stageObjects(r)) {
        RectF b = o->screenBounds();
        json j = {{"kind", kinds[int(o->kind)]},
                  {"x", b.x},
                  {"y", b.y},
                  {"w", b.w},
                  {"h", b.h},
                  {"alpha", o->effectiveAlpha()},
                  {"visible", o->visibleInTree()},
                  {"scene", sceneOfObject(r, o)}};
        if (o->kind == Kind::Image) j["file"] = o->file;
        if (o->kind == Kind::Text) {
            j["text"] = o->text();
            j["font"] = o->font();
            j["size"] = o->drawnSize();
        }
        if (!o->name.empty()) j["name"] = o->name;
        arr.push_back(j);
    }
    return arr;
}

json Harness::dump() { return dumpStage(*rt_); }

// Unquoted text is taken as it stands, inner blanks included. In quotes, \n becomes a newline and
// a backslash before any other character gives that character, so "a\"b" yields a"b. Only blanks
// may follow the closing quote. On failure *out is left untouched.
bool parseTextArg(const std::string& rest, std::string* out) {
    if (rest.empty() || rest[0] != '"') {
        *out = rest;
        return true;
    }
    std::string s;
    size_t i = 1;
    for (; i < rest.size(); ++i) {
        char c = rest[i];
        if (c == '"') break;
        if (c == '\\' && i + 1 < rest.size()) {
            char n = rest[++i];
            s += n == 'n' ? '\n' : n;
        } else {
            s += c;
        }
    }
    if (i >= rest.size()) return false;  // no closing quote
    for (size_t k = i + 1; k < rest.size(); ++k)
        if (rest[k] != ' ' && rest[k] != '\t') return false;
    *out = s;
    return true;
}

// The limit counts characters of the input, not bytes of the output: an escape such as \x1b counts
// as one. A text of exactly 200 characters gets no cut note.
std::string scriptQuote(const std::string& s) {
    constexpr size_t kMax = 200;
    std::string out = "\"";
    size_t shown = 0, i = 0;
    for (; i < s.size() && shown < kMax; ++shown) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F) {
            static const char* hex = "0123456789abcdef";
            out += c == '\n'   ? "\\n"
                   : c == '\t' ? "\\t"
                   : c == '\r' ? "\\r"
                               : std::string("\\x") + hex[c >> 4] + hex[c & 15];
            ++i;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
            ++i;
            continue;
        }
        // One character, whole: a UTF-8 sequence is never cut.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        // A sequence broken off at the end of the string must not carry i past it: a lone last
        // byte 0xE2 announces 3 bytes but only 1 is left. A byte that starts no valid sequence
        // counts as 1, so the loop still moves on.
        n = std::min(n, s.size() - i);
        out.append(s, i, n);
        i += n;
    }
    out += '"';
    if (i < s.size()) out += " (cut at " + std::to_string(kMax) + " characters)";
    return out;
}

namespace {

// Strict numbers: the whole word, finite, nothing after it ("1abc" and "1e999" are errors).
bool parseNumber(const std::string& w, double* v) {
    // strtod would skip leading white space by itself, so it is refused here first.
    if (w.empty() || std::isspace(static_cast<unsigned char>(w[0]))) return false;
    // strtod sets errno on a range error but does not clear it on success; an old ERANGE would
    // otherwise fail a good number.
    errno = 0;
    char* end = nullptr;
    double d = std::strtod(w.c_str(), &end);
    if (end != w.c_str() + w.size() || errno == ERANGE || !std::isfinite(d)) return false;
    *v = d;
    return true;
}

// Takes decimal digits with an optional minus, so "+5", "5.0" and a lone "-" are refused. Both
// bounds are allowed values, and *v is written only on success.
bool parseWhole(const std::string& w, long long lo, long long hi, long long* v) {
    if (w.empty() || w.size() > 19) return false;
    size_t i = w[0] == '-' ? 1 : 0;
    if (i == w.size()) return false;
    for (size_t k = i; k < w.size(); ++k)
        if (w[k] < '0' || w[k] > '9') return false;
    long long n = std::stoll(w);
    if (n < lo || n > hi) return false;
    *v = n;
    return true;
}

std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == ' ' || c == '\t') {
            if (!cur.empty()) out.push_back(std::move(cur));
            // The string was just moved from and its content is unspecified; clearing it makes it
            // a fresh word.
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(std::move(cur));
    return out;
}

}  // namespace

bool parseWholeArg(const std::string& w, long long lo, long long hi, long long* v) {
    return parseWhole(w, lo, hi, v);
}
bool parseNumberArg(const std::string& w, double* v) { return parseNumber(w, v); }

// Blank lines and # comments succeed without doing anything. `err` and `quit` must not be null,
// and *quit is written only by the quit command, so the caller sets it to false first. The failure
// returns use the comma operator: the message is stored, then false is returned. Trailing blanks
// and a carriage return are dropped first, so a text that ends in a blank has to be quoted.
bool Harness::runLine(const std::string& raw, std::string* err, bool* quit) {
    std::string line = raw;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    size_t b = line.find_first_not_of(" \t");
    if (b == std::string::npos || line[b] == '#') return true;
    line = line.substr(b);
    const size_t sep = line.find_first_of(" \t");
    std::string cmd = line.substr(0, sep);
    std::string rest;
    if (sep != std::string::npos) {
        size_t r = line.find_first_not_of(" \t", sep);
        if (r != std::string::npos) rest = line.substr(r);
    }
    // Commands that take numbers or names use these words; those that take a text or a file use
    // `rest`, so a path with blanks in it stays whole.
    const std::vector<std::string> args = words(rest);
    // Wants exactly n numbers, each within a million either way. On failure v may be partly
    // filled, so it is used only after true.
    auto nums = [&](size_t n, float* v) {
        if (args.size() != n) return false;
        for (size_t i = 0; i < n; ++i) {
            double d;
            if (!parseNumber(args[i], &d) || std::fabs(d) > 1e6) return false;
            v[i] = float(d);
        }
        return true;
    };
    float v[2];
    if (cmd == "wait") {
        double ms;
        if (args.size() != 1 || !parseNumber(args[0], &ms) || ms < 0)
            return *err = "wait needs a number of ms", false;
        if (ms > kMaxWaitMs)
            return *err = "wait: at most " + std::to_string(long(kMaxWaitMs)) + " ms (one hour)", false;
        wait(ms);
    } else if (cmd == "down" || cmd == "move" || cmd == "up" || cmd == "tap") {
        if (!nums(2, v)) return *err = cmd + " needs X Y", false;
        if (cmd == "down") down(v[0], v[1]);
        if (cmd == "move") move(v[0], v[1]);
        if (cmd == "up") up(v[0], v[1]);
        if (cmd == "tap") tap(v[0], v[1]);
    } else if (cmd == "wheel") {
        float w[3];
        if (!nums(3, w)) return *err = "wheel needs X Y DY", false;
        // The returned bool is dropped: the line succeeds whatever wheel answers.
        wheel(w[0], w[1], w[2]);
    } else if (cmd == "tap-text") {
        std::string t;
        if (!parseTextArg(rest, &t)) return *err = "tap-text: bad quoted text", false;
        if (!tapText(t, err)) return false;
    } else if (cmd == "text") {
        std::string t;
        if (!parseTextArg(rest, &t)) return *err = "text: bad quoted text", false;
        if (!rt_->input().textInputActive()) return *err = "text: no text field is being typed into", false;
        rt_->input().textInput(t);
    } else if (cmd == "back") {
        if (!args.empty()) return *err = "back takes nothing after it", false;
        back();
    } else if (cmd == "key") {
        if (args.size() != 1) return *err = "key needs one name", false;
        key(args[0]);
    } else if (cmd == "alert") {
        if (args.size() != 1) return *err = "alert needs a button number or cancel", false;
        if (!rt_->system().alertOpen()) return *err = "alert: no alert is open", false;
        if (args[0] == "cancel") {
            answerAlert(0);
        } else {
            long long n = 0;
            if (!parseWhole(args[0], 0, 1000, &n)) return *err = "alert needs a button number or cancel", false;
            // With two buttons, 1 and 2 are accepted, while 0 and 3 give "no button"; "-1" or a
            // word has already failed the parse above. Zero is kept out here because answerAlert
            // gets it for cancel.
            if (n < 1 || n > (long long)(rt_->system().openAlert()["buttons"].size()))
                return *err = "alert: no button " + std::to_string(n), false;
            answerAlert(int(n));
        }
    } else if (cmd == "screenshot") {
        if (rest.empty()) return *err = "screenshot needs a file", false;
        if (!screenshot(rest)) return *err = "screenshot could not be written: " + scriptQuote(rest), false;
    } else if (cmd == "dump") {
        if (rest.empty()) return *err = "dump needs a file", false;
        std::ofstream f(rest);
        if (f) f << dump().dump(1) << "\n";
        // Closed before the last check because buffered output may only fail when it is flushed;
        // left to the destructor, that failure would go unseen.
        if (f) f.close();
        if (!f) return *err = "dump could not be written: " + scriptQuote(rest), false;
    } else if (cmd == "quit") {
        if (!args.empty()) return *err = "quit takes nothing after it", false;
        *quit = true;
    } else {
        return *err = "unknown command " + scriptQuote(cmd), false;
    }
    return true;
}

namespace {
// One line of a script without its newline, read up to the bound (a script from /dev/zero has
// no end of line to wait for); *tooLong when the line goes on past it. False at the end.
bool readScriptLine(std::istream& in, std::string* line, bool* tooLong) {
    // Reading goes straight through the stream buffer, which does not touch the stream's state.
    // The end is therefore marked by hand, and the next call stops at the good() test. A last line
    // without a newline still counts: "a", newline, "b" gives two lines, then false.
    line->clear();
    *tooLong = false;
    std::streambuf* sb = in.rdbuf();
    if (!sb || !in.good()) return false;
    for (;;) {
        const std::streambuf::int_type c = sb->sbumpc();
        if (c == std::streambuf::traits_type::eof()) {
            in.setstate(std::ios::eofbit);
            return !line->empty();
        }
        if (c == '\n') return true;
        // A line of exactly kMaxScriptLine bytes passes; only one more byte before the newline is
        // too long. That byte is already consumed, so reading cannot resume in the middle of the
        // line.
        if (line->size() == kMaxScriptLine) return *tooLong = true, true;
        line->push_back(char(c));
    }
}
}  // namespace

bool Harness::runScript(std::istream& in, std::string* err, const std::function<void(const std::string&)>&) {
    std::string line;
    int n = 0;
    bool tooLong = false;
    while (readScriptLine(in, &line, &tooLong)) {
        ++n;
        if (tooLong) {
            if (err)
                *err = "line " + std::to_string(n) + ": longer than " + std::to_string(kMaxScriptLine) + " bytes";
            return false;
        }
        // An editor's byte-order mark before the first line is no command.
        if (n == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        bool quit = false;
        std::string e;
        if (!runLine(line, &e, &quit)) {
            if (err) *err = "line " + std::to_string(n) + ": " + e + " in " + scriptQuote(line);
            return false;
        }
        // Lines after quit are not read.
        if (quit) {
            // The same way out as closing the window.
            host().appEnding("quit");
            return true;
        }
    }
    if (in.bad()) {
        if (err) *err = "the script could not be read after line " + std::to_string(n);
        return false;
    }
    // A script that runs out without quit also succeeds, but appEnding is not called.
    return true;
}

}  // namespace plat
