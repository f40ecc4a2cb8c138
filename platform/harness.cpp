#include "harness.h"

#include <fstream>
#include <sstream>

namespace plat {

Harness::Harness(Options o) { rt_ = std::make_unique<Runtime>(std::move(o)); }
Harness::~Harness() = default;

void Harness::start(const std::function<void()>& appStart) {
    appStart();
    rt_->advance(0);
}

void Harness::wait(double ms) {
    const double frame = 1000.0 / 60.0;
    double end = rt_->now() + ms;
    while (rt_->now() + frame < end) rt_->advanceTo(rt_->now() + frame);
    rt_->advanceTo(end);
}

void Harness::down(float x, float y) { rt_->touchDown(x, y); }
void Harness::move(float x, float y) { rt_->touchMove(x, y); }
void Harness::up(float x, float y) { rt_->touchUp(x, y); }

void Harness::tap(float x, float y) {
    rt_->touchDown(x, y);
    wait(1000.0 / 60.0);
    rt_->touchUp(x, y);
}

void Harness::drag(float x0, float y0, float x1, float y1, double ms) {
    rt_->touchDown(x0, y0);
    int steps = std::max(2, int(ms / (1000.0 / 60.0)));
    for (int i = 1; i <= steps; ++i) {
        wait(ms / steps);
        float p = float(i) / float(steps);
        rt_->touchMove(x0 + (x1 - x0) * p, y0 + (y1 - y0) * p);
    }
    rt_->touchUp(x1, y1);
}

bool Harness::wheel(float x, float y, float dy) { return rt_->wheel(x, y, dy); }

void Harness::back() {
    rt_->key("back", "down");
    rt_->key("back", "up");
}

void Harness::key(const std::string& name) {
    rt_->key(name, "down");
    rt_->key(name, "up");
}

bool Harness::answerAlert(int button) {
    if (!rt_->alertOpen()) return false;
    rt_->answerAlert(button);
    return true;
}

bool Harness::screenshot(const std::string& path) { return rt_->screenshot(path); }

std::vector<json> Harness::since(size_t mark, const std::string& ev) const {
    std::vector<json> out;
    auto& t = rt_->trace();
    for (size_t i = mark; i < t.size(); ++i)
        if (ev.empty() || t[i]["ev"] == ev) out.push_back(t[i]);
    return out;
}

static void walk(Object* o, std::vector<Object*>& out) {
    out.push_back(o);
    if (o->kind == Kind::Group)
        for (auto& c : static_cast<Group*>(o)->children) walk(c.get(), out);
}

std::vector<Object*> stageObjects(Runtime& r) {
    std::vector<Object*> out;
    Stage& st = r.stage();
    for (auto& v : st.scenes()->children)
        if (v->isVisible) walk(v.get(), out);
    for (auto& c : st.top()->children) walk(c.get(), out);
    for (auto& c : st.alerts()->children) walk(c.get(), out);
    return out;
}

std::string sceneOfObject(Runtime& r, Object* o) {
    for (Object* p = o; p; p = p->parent) {
        if (p->parent == r.stage().scenes()) {
            for (auto& id : r.sceneIds())
                if (auto* s = r.scene(id); s && s->view == p) return id;
        }
        if (p->parent == r.stage().alerts()) return "alert";
    }
    return "";
}

std::vector<Object*> Harness::allObjects() { return stageObjects(*rt_); }
std::string Harness::sceneOf(Object* o) { return sceneOfObject(*rt_, o); }

Object* Harness::findText(const std::string& text, bool onlyShown) {
    rt_->advance(0);
    Object* found = nullptr;
    for (Object* o : allObjects()) {
        if (o->kind != Kind::Text || o->text() != text) continue;
        if (onlyShown && (!o->visibleInTree() || o->effectiveAlpha() <= 0)) continue;
        found = o;
    }
    return found;
}

bool Harness::tapText(const std::string& text, std::string* err) {
    Object* o = findText(text);
    if (!o) {
        if (err) *err = "no visible text \"" + text + "\"";
        return false;
    }
    RectF b = o->screenBounds();
    tap(b.x + b.w / 2, b.y + b.h / 2);
    return true;
}

json dumpStage(Runtime& r) {
    r.advance(0);
    json arr = json::array();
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
            j["size"] = o->fontSize();
        }
        if (!o->name.empty()) j["name"] = o->name;
        arr.push_back(j);
    }
    return arr;
}

json Harness::dump() { return dumpStage(*rt_); }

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

bool Harness::runLine(const std::string& raw, std::string* err, bool* quit) {
    std::string line = raw;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    size_t b = line.find_first_not_of(" \t");
    if (b == std::string::npos || line[b] == '#') return true;
    line = line.substr(b);
    std::string cmd = line.substr(0, line.find(' '));
    std::string rest = line.size() > cmd.size() ? line.substr(cmd.size() + 1) : "";
    std::istringstream args(rest);
    auto nums = [&](int n, float* v) {
        for (int i = 0; i < n; ++i)
            if (!(args >> v[i])) return false;
        std::string extra;
        return !(args >> extra);
    };
    float v[2];
    if (cmd == "wait") {
        double ms;
        std::string extra;
        if (!(args >> ms) || (args >> extra) || ms < 0) return *err = "wait needs a number of ms", false;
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
        wheel(w[0], w[1], w[2]);
    } else if (cmd == "tap-text") {
        std::string t;
        if (!parseTextArg(rest, &t)) return *err = "tap-text: bad quoted text", false;
        if (!tapText(t, err)) return false;
    } else if (cmd == "back") {
        back();
    } else if (cmd == "key") {
        if (rest.empty()) return *err = "key needs a name", false;
        key(rest);
    } else if (cmd == "alert") {
        if (!rt_->alertOpen()) return *err = "alert: no alert is open", false;
        if (rest == "cancel") {
            answerAlert(0);
        } else {
            int n = 0;
            try {
                n = std::stoi(rest);
            } catch (...) {
                return *err = "alert needs a button number or cancel", false;
            }
            if (n < 1 || n > int(rt_->openAlert()["buttons"].size()))
                return *err = "alert: no button " + rest, false;
            answerAlert(n);
        }
    } else if (cmd == "screenshot") {
        if (rest.empty()) return *err = "screenshot needs a file", false;
        if (!screenshot(rest)) return *err = "screenshot could not be written: " + rest, false;
    } else if (cmd == "dump") {
        if (rest.empty()) return *err = "dump needs a file", false;
        std::ofstream f(rest);
        if (!f) return *err = "dump could not be written: " + rest, false;
        f << dump().dump(1) << "\n";
    } else if (cmd == "quit") {
        *quit = true;
    } else {
        return *err = "unknown command: " + cmd, false;
    }
    return true;
}

bool Harness::runScript(std::istream& in, std::string* err, const std::function<void(const std::string&)>&) {
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        bool quit = false;
        std::string e;
        if (!runLine(line, &e, &quit)) {
            if (err) *err = "line " + std::to_string(n) + ": " + e;
            return false;
        }
        if (quit) break;
    }
    return true;
}

}  // namespace plat
