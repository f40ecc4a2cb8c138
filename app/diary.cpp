#include "diary.h"

#include <cstdio>

#include "app.h"

namespace app::diary {

std::optional<Entry> draft;
void resetGlobals() { draft.reset(); }

size_t Book::entries() const {
    size_t n = 0;
    for (auto& r : records) n += r.entry ? 1 : 0;
    return n;
}

namespace {

bool validUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80                ? 0
                   : c >= 0xC2 && c < 0xE0 ? 1
                   : c >= 0xE0 && c < 0xF0 ? 2
                   : c >= 0xF0 && c < 0xF5 ? 3
                                           : 9;
        if (n == 9 || i + n >= s.size() + (n == 0)) return false;
        for (size_t k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n + 1;
    }
    return true;
}

// One record from `pos`: its fields and where the next begins. False when its quoting is
// broken (a quote left open to the end of the text, or text after a closing quote).
bool readRecord(std::string_view s, size_t pos, std::vector<std::string>* fields, size_t* next, size_t* end) {
    fields->assign(1, std::string());
    size_t i = pos;
    while (i < s.size()) {
        char c = s[i];
        if (c == '\r' || c == '\n') break;
        if (c == ',') {
            fields->emplace_back();
            ++i;
        } else if (c == '"' && fields->back().empty() && (i == pos || s[i - 1] == ',')) {
            ++i;
            for (;;) {
                if (i >= s.size()) return false;
                if (s[i] == '"') {
                    if (i + 1 < s.size() && s[i + 1] == '"') {
                        fields->back() += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                fields->back() += s[i++];
            }
            if (i < s.size() && s[i] != ',' && s[i] != '\r' && s[i] != '\n') return false;
        } else {
            fields->back() += c;
            ++i;
        }
    }
    *end = i;
    if (i < s.size() && s[i] == '\r') ++i;
    if (i < s.size() && s[i] == '\n') ++i;
    *next = i;
    return true;
}

std::optional<int> strengthOf(const std::string& f) {
    if (f.empty()) return -1;
    if (f.size() > 2) return std::nullopt;
    int v = 0;
    for (char c : f) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v > 10) return std::nullopt;
    return v;
}

int linesIn(std::string_view s) {
    int n = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == '\n' || (s[i] == '\r' && (i + 1 >= s.size() || s[i + 1] != '\n'))) ++n;
    return n;
}

}  // namespace

Book parse(std::string_view s) {
    Book b;
    b.state = Book::State::Read;
    if (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);  // a file once saved by a spreadsheet
    size_t pos = 0;
    int line = 1;
    bool first = true;
    std::vector<std::string> f;
    while (pos < s.size()) {
        size_t next = 0, end = 0;
        bool ok = readRecord(s, pos, &f, &next, &end);
        std::string_view text = ok ? s.substr(pos, end - pos) : std::string_view();
        bool multiLine = ok && linesIn(text) > 0;
        std::optional<Entry> e;
        if (ok && f.size() == 6 && validUtf8(text)) {
            if (auto st = strengthOf(f[5])) {
                e = Entry{f[0], f[1], f[2], f[3], f[4], *st};
            }
        }
        // A stray quote must not swallow the lines after it: a record over several lines is
        // taken only when it is an entry and none of its later lines is an entry by itself.
        if (ok && e && multiLine) {
            for (size_t q = s.find('\n', pos); ok && q != std::string_view::npos && q + 1 < end;
                 q = s.find('\n', q + 1)) {
                std::vector<std::string> g;
                size_t n2 = 0, e2 = 0;
                if (readRecord(s, q + 1, &g, &n2, &e2) && linesIn(s.substr(q + 1, e2 - q - 1)) == 0 &&
                    g.size() == 6 && strengthOf(g[5]) && validUtf8(s.substr(q + 1, e2 - q - 1)))
                    ok = false;
            }
            if (!ok) e.reset();
        }
        if (ok && !e && multiLine) ok = false;
        if (!ok) {
            // The damaged physical line alone; reading goes on from the next one.
            size_t nl = s.find('\n', pos);
            end = nl == std::string_view::npos ? s.size() : nl;
            next = nl == std::string_view::npos ? s.size() : nl + 1;
            if (end > pos && s[end - 1] == '\r') --end;
            text = s.substr(pos, end - pos);
        }
        const int here = line;
        line += linesIn(s.substr(pos, next - pos));
        if (next == pos) break;  // cannot happen, but never loop for ever
        pos = next;
        if (text.empty()) continue;  // blank lines carry nothing
        if (first) {
            first = false;
            bool header = ok && f.size() == 6;
            for (size_t k = 0; header && k < 6; ++k) header = f[k] == kColumns[k];
            if (header) continue;
        }
        if (e) {
            // Kept as it stood too: written back byte for byte, a line read from the file keeps
            // its quotes where they were, so no neighbour reads differently afterwards.
            b.records.push_back({std::move(e), std::string(text), here});
        } else {
            plat::rt().log(std::string(kFile) + ": line " + std::to_string(here) +
                           " is damaged; it is skipped and kept in the file");
            b.records.push_back({std::nullopt, std::string(text), here});
        }
    }
    return b;
}

std::string csvRow(const std::vector<std::string>& fields) {
    std::string out;
    for (size_t k = 0; k < fields.size(); ++k) {
        if (k) out += ',';
        const std::string& v = fields[k];
        if (v.find_first_of(",\"\r\n") == std::string::npos) {
            out += v;
            continue;
        }
        out += '"';
        for (char c : v) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    return out + "\r\n";
}

namespace {
std::string entryRow(const Entry& e) {
    return csvRow({e.when, e.situation, e.thoughts, e.emotions, e.replacement,
                   e.strength >= 0 ? std::to_string(e.strength) : std::string()});
}
std::string headerRow() { return csvRow(std::vector<std::string>(std::begin(kColumns), std::end(kColumns))); }
}  // namespace

std::string serialize(const Book& b) {
    std::string out = headerRow();
    for (auto& r : b.records) out += r.raw.empty() && r.entry ? entryRow(*r.entry) : r.raw + "\r\n";
    return out;
}

std::string exportText(const Book& b) {
    std::string out = "\xEF\xBB\xBF" + headerRow();
    for (auto& r : b.records)
        if (r.entry) out += entryRow(*r.entry);
    return out;
}

Book load() {
    auto& r = plat::rt();
    plat::FileError err;
    auto data = r.readFile(kFile, &err, kMaxBytes);
    if (!data) {
        Book b;
        if (err.failed()) {
            r.log("File error: " + err.message);
            b.state = Book::State::Unreadable;
            b.error = err.message;
        }
        return b;
    }
    return parse(*data);
}

bool save(const Book& b, std::string* err) {
    auto& r = plat::rt();
    if (b.state == Book::State::Unreadable) {
        if (err) *err = b.error;
        return false;
    }
    plat::FileError e;
    if (!r.replaceFile(kFile, serialize(b), &e)) {
        r.log("File error: " + e.message);
        if (err) *err = e.message;
        return false;
    }
    return true;
}

bool update(const std::function<bool(Book&)>& change, Book* now, std::string* err) {
    auto& r = plat::rt();
    plat::FileError e;
    plat::FileLock lock = r.lockFile(kFile, &e);
    if (!lock.ok()) {
        r.log("File error: " + e.message);
        if (err) *err = e.message;
        return false;
    }
    Book b = load();
    if (b.state == Book::State::Unreadable) {
        if (err) *err = b.error;
        if (now) *now = std::move(b);
        return false;
    }
    if (!change(b)) {
        if (now) *now = std::move(b);
        return true;
    }
    if (!save(b, err)) return false;
    // Written now as they stand in the file, so that they can be found again by their bytes.
    for (auto& rec : b.records)
        if (rec.raw.empty() && rec.entry) {
            rec.raw = entryRow(*rec.entry);
            rec.raw.resize(rec.raw.size() - 2);
        }
    if (now) *now = std::move(b);
    return true;
}

long find(const Book& b, const Record& record) {
    if (record.raw.empty()) return -1;
    for (size_t k = 0; k < b.records.size(); ++k)
        if (b.records[k].raw == record.raw && bool(b.records[k].entry) == bool(record.entry)) return long(k);
    return -1;
}

std::string nowText() {
    std::tm t = plat::rt().localTime();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900,
                  t.tm_hour, t.tm_min);
    return buf;
}

const std::vector<const char*>& choices(int column) {
    static const std::vector<const char*> situation = {"дома",       "в транспорте", "на улице", "на работе",
                                                       "в магазине", "ночью",        "в толпе",  "в очереди"};
    static const std::vector<const char*> thoughts = {
        "у меня инфаркт",     "я задыхаюсь", "я упаду в обморок",        "я схожу с ума",
        "я потеряю контроль", "я умру",      "все видят, что мне плохо", "мне отсюда не выбраться"};
    static const std::vector<const char*> emotions = {"страх",         "тревога", "растерянность", "стыд",
                                                      "беспомощность", "ужас",    "раздражение",   "отчаяние"};
    // In the words of the coping cards' answers.
    static const std::vector<const char*> replacement = {
        "это тревога, и она пройдёт",        "паника не вызывает инфаркт",
        "ощущения неприятны, но не опасны",  "за пиком идёт спад",
        "медленный выдох вернёт ясность",    "снаружи приступ почти не виден",
        "мысль сама не становится действием"};
    static const std::vector<const char*> none;
    switch (column) {
        case 1: return situation;
        case 2: return thoughts;
        case 3: return emotions;
        case 4: return replacement;
        default: return none;
    }
}

}  // namespace app::diary
