#include "diary.h"

#include <cstdio>

#include "app.h"
#include "csv.h"

namespace app::diary {

std::optional<Entry> draft;
void resetGlobals() { draft.reset(); }

size_t Book::entries() const {
    size_t n = 0;
    for (auto& r : records) n += r.entry ? 1 : 0;
    return n;
}

namespace {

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

}  // namespace

Book parse(std::string_view s) {
    Book b;
    b.state = Book::State::Read;
    const std::vector<std::string> header(std::begin(kColumns), std::end(kColumns));
    auto valid = [](const std::vector<std::string>& f) { return f.size() == 6 && strengthOf(f[5]).has_value(); };
    for (csv::Line& l : csv::read(s, header, valid)) {
        if (l.fields) {
            const auto& f = *l.fields;
            // Kept as it stood too: written back byte for byte, a line read from the file keeps
            // its quotes where they were, so no neighbour reads differently afterwards.
            b.records.push_back({Entry{f[0], f[1], f[2], f[3], f[4], *strengthOf(f[5])}, std::move(l.raw), l.line});
        } else {
            plat::rt().log(std::string(kFile) + ": line " + std::to_string(l.line) +
                           " is damaged; it is skipped and kept in the file");
            b.records.push_back({std::nullopt, std::move(l.raw), l.line});
        }
    }
    return b;
}

std::string csvRow(const std::vector<std::string>& fields) { return csv::row(fields); }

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
    std::optional<std::string> data;
    Book b;
    if (!csv::readWhole(kFile, kMaxBytes, &data, &b.error)) {
        b.state = Book::State::Unreadable;
        return b;
    }
    return data ? parse(*data) : b;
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
    plat::FileLock lock = csv::lock(kFile, err);
    if (!lock.ok()) return false;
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
