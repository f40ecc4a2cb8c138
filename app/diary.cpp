/*
 * Keeps the diary as a CSV file: load() reads it into a Book, update() changes it under the file's
 * lock and save() writes it back. A record read from the file carries its raw text and is written
 * from that; one with an entry but no raw text counts as new and is built from its fields. Reader
 * does the parsing in steps and can take the last lines first. The draft and editing globals hold
 * an entry in progress, which keepDraft and storedDraft carry through a second file. The rest
 * turns dates into minutes and back and edits comma-joined lists of choices.
 */
#include "diary.h"

#include <algorithm>
#include <cstdio>

#include "app.h"
#include "csv.h"

namespace app::diary {

std::optional<Entry> draft;
// keepDraft stores its raw text behind the draft, and storedDraft hands it back as the edited
// record.
Record editing;
void resetGlobals() {
    draft.reset();
    editing = Record{};
}

bool operator==(const Entry& a, const Entry& b) {
    return a.when == b.when && a.situation == b.situation && a.thoughts == b.thoughts &&
           a.emotions == b.emotions && a.replacement == b.replacement && a.strength == b.strength &&
           a.started == b.started && a.minutes == b.minutes && a.sensations == b.sensations &&
           a.actions == b.actions && a.outcome == b.outcome;
}

std::string& text(Entry& e, int k) {
    switch (k) {
        case 1: return e.situation;
        case 2: return e.thoughts;
        case 3: return e.emotions;
        case 4: return e.replacement;
        case 5: return e.sensations;
        case 6: return e.actions;
        default: return e.outcome;
    }
}
// The cast only shares the switch above, which writes nothing, so a const entry stays unchanged.
const std::string& text(const Entry& e, int k) { return text(const_cast<Entry&>(e), k); }
// Texts 1 to 4 have the same number as their columns; 5 to 7 come after strength, start and
// minutes, so text 5 is column 8.
const char* textTitle(int k) { return k <= 4 ? kColumns[k] : kColumns[k + 3]; }

size_t Book::entries() const {
    size_t n = 0;
    for (auto& r : records) n += r.entry ? 1 : 0;
    return n;
}

namespace {

// A number of at most `digits` digits up to `max`; empty is "not given" (-1).
std::optional<int> numberOf(const std::string& f, size_t digits, int max) {
    if (f.empty()) return -1;
    // Checked before the loop, so v cannot overflow: four digits give at most 9999. It also
    // refuses 010 where two digits are allowed.
    if (f.size() > digits) return std::nullopt;
    int v = 0;
    for (char c : f) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v > max) return std::nullopt;
    return v;
}

// Both widths count as records. Only the numbers are checked: a date that cannot be read does not
// make a line damaged.
bool valid(const std::vector<std::string>& f) {
    if (f.size() != kOldColumns && f.size() != kAllColumns) return false;
    if (!numberOf(f[5], 2, 10)) return false;
    return f.size() == kOldColumns || numberOf(f[7], 4, kMaxMinutes).has_value();
}

bool isHeader(const std::vector<std::string>& f) {
    if (f.size() != kOldColumns && f.size() != kAllColumns) return false;
    for (size_t k = 0; k < f.size(); ++k)
        if (f[k] != kColumns[k]) return false;
    return true;
}

Record recordOf(csv::Line& l) {
    Record r;
    r.line = l.line;
    if (l.fields) {
        auto& f = *l.fields;
        // Dereferenced without a test because csv::next fills l.fields only for records that
        // valid() took. The limits here and in valid() must stay the same, or an empty optional
        // would be read.
        Entry e{f[0], f[1], f[2], f[3], f[4], *numberOf(f[5], 2, 10)};
        if (f.size() == kAllColumns) {
            e.started = f[6];
            e.minutes = *numberOf(f[7], 4, kMaxMinutes);
            e.sensations = f[8];
            e.actions = f[9];
            e.outcome = f[10];
            r.wide = true;
        }
        r.entry = std::move(e);
    }
    // Kept as it stood too: written back byte for byte, a line read from the file keeps its
    // quotes where they were, so no neighbour reads differently afterwards.
    r.raw = std::move(l.raw);
    return r;
}

void logDamaged(const Record& r) {
    plat::rt().trace().log(std::string(kFile) + ": line " + std::to_string(r.line) +
                           " is damaged; it is skipped and kept in the file");
}

std::string_view withoutBom(std::string_view s) {
    if (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);  // a file once saved by a spreadsheet
    return s;
}

}  // namespace

Book parse(std::string_view text) {
    Reader r(text, 0);
    r.more(text.size());
    return r.take();
}

// The tail begins at a line that is an entry by itself: no record of the file can run across
// such a line (one over several lines that holds it is not taken), so reading from there
// gives the very records a reading from the start gives.
Reader::Reader(std::string_view text, int tailLines) : s_(withoutBom(text)) {
    tailStart_ = s_.size();
    if (tailLines > 0) {
        size_t p = s_.size();
        int seen = 0;
        while (p > 0) {
            // p stands just behind a line feed, so the search starts at p - 2 to step over it. In
            // "a\nb\n" p is 4, the search from 2 finds the line feed at 1, and the last line
            // starts at 2.
            size_t nl = p >= 2 ? s_.rfind('\n', p - 2) : std::string_view::npos;
            const size_t start = nl == std::string_view::npos ? 0 : nl + 1;
            p = start;
            if (start == 0) break;
            // tailLines is a minimum: once that many lines are passed, blank ones included, the
            // walk goes on back until a line qualifies as a start.
            if (++seen < tailLines) continue;
            std::vector<std::string> f;
            size_t next = 0, end = 0;
            if (csv::readRecord(s_, start, &f, &next, &end) && csv::linesIn(s_.substr(start, end - start)) == 0 &&
                valid(f) && csv::validUtf8(s_.substr(start, end - start)) && !isHeader(f))
                break;
        }
        tailStart_ = p;
    }
    if (tailStart_ == 0) tailStart_ = s_.size();  // the tail would be the whole text: read it in order
    size_t at = tailStart_;
    // How many lines come before the tail is not known yet, so its numbers start from 1 and take()
    // shifts them.
    int line = 1;
    bool first = false;
    csv::Line l;
    while (csv::next(s_, &at, &line, &first, isHeader, valid, &l)) tail_.push_back(recordOf(l));
}

bool Reader::more(size_t bytes) {
    // The step is at least one byte, so a call with 0 still moves on. It may be overrun, since
    // next() stops only between records.
    const size_t stop = std::min(tailStart_, pos_ + std::max<size_t>(bytes, 1));
    csv::Line l;
    // Up to the tail's start and no further: a blank line before it must not lead into it.
    while (pos_ < stop && csv::next(s_.substr(0, tailStart_), &pos_, &line_, &first_, isHeader, valid, &l))
        head_.push_back(recordOf(l));
    return done();
}

Book Reader::take() {
    Book b;
    b.state = Book::State::Read;
    // The header the file began with, when it was the six columns' one.
    {
        std::vector<std::string> f;
        size_t next = 0, end = 0;
        size_t p = s_.find_first_not_of("\r\n");
        if (p != std::string_view::npos && csv::readRecord(s_, p, &f, &next, &end))
            b.oldHeader = f.size() == kOldColumns && isHeader(f);
    }
    for (auto& r : tail_) r.line += line_ - 1;
    b.records = std::move(head_);
    b.records.insert(b.records.end(), std::make_move_iterator(tail_.begin()), std::make_move_iterator(tail_.end()));
    tail_.clear();
    // Logged only now, when the line numbers are those of the whole file.
    for (auto& r : b.records)
        if (!r.entry) logDamaged(r);
    return b;
}

std::string csvRow(const std::vector<std::string>& fields) { return csv::row(fields); }

namespace {
// The order must match kColumns and the indexes in recordOf. A strength or duration of -1 is
// written as an empty field, which numberOf reads back as -1.
std::vector<std::string> fieldsOf(const Entry& e) {
    return {e.when,        e.situation,
            e.thoughts,    e.emotions,
            e.replacement, e.strength >= 0 ? std::to_string(e.strength) : std::string(),
            e.started,     e.minutes >= 0 ? std::to_string(e.minutes) : std::string(),
            e.sensations,  e.actions,
            e.outcome};
}
std::string entryRow(const Entry& e) { return csvRow(fieldsOf(e)); }
std::string headerRow(size_t columns = kAllColumns) {
    return csvRow(std::vector<std::string>(kColumns, kColumns + columns));
}

// A spreadsheet takes a cell that begins with one of these as a formula and runs it; the
// export writes such a text behind an apostrophe, which the program shows as the text itself.
std::string asText(const std::string& v) {
    if (!v.empty() && (v[0] == '=' || v[0] == '+' || v[0] == '-' || v[0] == '@' || v[0] == '\t' || v[0] == '\r'))
        return "'" + v;
    return v;
}
}  // namespace

std::string serialize(const Book& b) {
    // A file of the six columns keeps its header until it holds an entry with all of them.
    bool wide = !b.oldHeader;
    for (auto& r : b.records) wide = wide || r.wide || (r.entry && r.raw.empty());
    std::string out = headerRow(wide ? kAllColumns : kOldColumns);
    // Raw text wins over the entry: a changed entry reaches the file only if its raw text was
    // cleared, otherwise the old bytes are written again. Damaged lines have nothing but their raw
    // text.
    for (auto& r : b.records) out += r.raw.empty() && r.entry ? entryRow(*r.entry) : r.raw + "\r\n";
    return out;
}

std::string exportText(const Book& b) {
    std::string out = "\xEF\xBB\xBF" + headerRow();
    for (auto& r : b.records) {
        // Damaged lines are left out here, while serialize() keeps them.
        if (!r.entry) continue;
        std::vector<std::string> f = fieldsOf(*r.entry);
        for (auto& v : f) v = asText(v);
        out += csvRow(f);
    }
    return out;
}

Book load() {
    std::optional<std::string> data;
    Book b;
    if (!csv::readWhole(kFile, kMaxBytes, &data, &b.error)) {
        b.state = Book::State::Unreadable;
        return b;
    }
    // A missing file gives the Book as constructed, without records; text that was read goes
    // through parse() and gets the state Read.
    return data ? parse(*data) : b;
}

bool save(const Book& b, std::string* err) {
    auto& r = plat::rt();
    // The file may still hold entries that this Book lacks, and writing it would erase them.
    if (b.state == Book::State::Unreadable) {
        if (err) *err = b.error;
        return false;
    }
    plat::FileError e;
    if (!r.files().replaceFile(kFile, serialize(b), &e)) {
        r.trace().log("File error: " + e.message);
        if (err) *err = e.message;
        return false;
    }
    return true;
}

bool update(const std::function<bool(Book&)>& change, Book* now, std::string* err) {
    plat::FileLock lock = csv::lock(kFile, err);
    if (!lock.ok()) return false;
    // Read only once the lock is held, so that the change applies to what other instances have
    // saved meanwhile.
    Book b = load();
    if (b.state == Book::State::Unreadable) {
        if (err) *err = b.error;
        if (now) *now = std::move(b);
        return false;
    }
    // False from change means there is nothing to write and still counts as success. It must then
    // leave the Book untouched, or *now would differ from the file.
    if (!change(b)) {
        if (now) *now = std::move(b);
        return true;
    }
    // A failed save leaves *now as the caller had it.
    if (!save(b, err)) return false;
    // Written now as they stand in the file, so that they can be found again by their bytes.
    for (auto& rec : b.records)
        if (rec.raw.empty() && rec.entry) {
            rec.raw = entryRow(*rec.entry);
            // Takes off the CRLF that row() adds: raw text is kept without one, and serialize()
            // puts it back.
            rec.raw.resize(rec.raw.size() - 2);
        }
    if (now) *now = std::move(b);
    return true;
}

// Looks by bytes, because positions shift when another instance adds or removes records. Of
// identical records the first is found; a record never written has no raw text and gives -1.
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

long long minutesOf(const std::string& w) {
    int d = 0, mo = 0, y = 0, h = 0, mi = 0;
    char tail = 0;
    // The final %c catches anything after the minutes: 01.03.2000 10:30 fills five values, the
    // same with :15 behind it fills six and is refused.
    if (std::sscanf(w.c_str(), "%2d.%2d.%4d %2d:%2d%c", &d, &mo, &y, &h, &mi, &tail) != 5) return -1;
    // With no year before 1970 the result cannot be negative, which leaves -1 free to mean an
    // unreadable date.
    if (d < 1 || d > 31 || mo < 1 || mo > 12 || y < 1970 || y > 9999 || h > 23 || mi > 59 || h < 0 || mi < 0)
        return -1;
    // Days since 1970 of the civil date (the proleptic Gregorian calendar).
    const int yy = y - (mo <= 2);
    // Years are counted from March, so that a leap day comes last, in eras of 400 years or 146097
    // days. For 01.03.2000 era is 5 and doe 0, which gives 5 * 146097 - 719468 = 11017 days.
    const int era = yy / 400, yoe = yy - era * 400;
    // The fraction gives the days before a month counted from March: April is month 1, and (153 +
    // 2) / 5 = 31.
    const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long long days = (long long)era * 146097 + doe - 719468;
    return days * 1440 + h * 60 + mi;
}

std::string textOfMinutes(long long m) {
    // The -1 of minutesOf() becomes an empty text.
    if (m < 0) return std::string();
    // Undoes minutesOf() step by step: 15865110 minutes are day 11017 and 630 minutes, so z is
    // 730485, era 5 and doe 0, and the text is 01.03.2000 10:30.
    const long long z = m / 1440 + 719468;
    const long long era = z / 146097, doe = z - era * 146097;
    // Leap days are taken out before dividing by 365. The last day of an era, doe = 146096, gives
    // (146096 - 100 + 4 - 1) / 365 = 399; without that it would fall into year 400.
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
    const long long d = doy - (153 * mp + 2) / 5 + 1, mo = mp < 10 ? mp + 3 : mp - 9,
                    y = yoe + era * 400 + (mo <= 2);
    char buf[96];  // room for any value the compiler cannot rule out
    std::snprintf(buf, sizeof buf, "%02lld.%02lld.%04lld %02lld:%02lld", d, mo, y, (m % 1440) / 60, m % 60);
    return buf;
}

const std::vector<int>& durations() {
    static const std::vector<int> v = {2, 5, 10, 15, 20, 30, 45, 60, 90, 120};
    return v;
}

// The number is the k of text(), not an index into kColumns: sensations are 5 here and column 8 in
// the file.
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
    // The thirteen sensations of the article on the criteria of an attack, in its order.
    static const std::vector<const char*> sensations = {
        "сердцебиение",     "потливость",       "дрожь",          "нехватка воздуха", "ком в горле",
        "давление в груди", "тошнота",          "головокружение", "озноб или жар",    "онемение или покалывание",
        "сухость во рту",   "слабость в ногах", "позывы в туалет"};
    static const std::vector<const char*> actions = {"ушёл/ушла",
                                                     "выпил(а) таблетку",
                                                     "позвонил(а) кому-то",
                                                     "остался/осталась и переждал(а)",
                                                     "дыхательное упражнение",
                                                     "карточки"};
    static const std::vector<const char*> outcome = {"приступ прошёл сам",     "ничего опасного не случилось",
                                                     "я не упал(а) в обморок", "я не потерял(а) контроль",
                                                     "сердце успокоилось",     "мне стало легче"};
    static const std::vector<const char*> none;
    switch (column) {
        case 1: return situation;
        case 2: return thoughts;
        case 3: return emotions;
        case 4: return replacement;
        case 5: return sensations;
        case 6: return actions;
        case 7: return outcome;
        default: return none;
    }
}

size_t findItem(const std::string& s, const std::string& item) {
    // A hit counts only when separators or the ends of the text enclose it, so a word inside a
    // longer phrase is passed over and the search goes on. The item is compared whole and may hold
    // a comma itself.
    for (size_t p = s.find(item); p != std::string::npos; p = s.find(item, p + 1)) {
        const bool starts = p == 0 || (p >= 2 && s.compare(p - 2, 2, ", ") == 0);
        const size_t end = p + item.size();
        const bool ends = end == s.size() || s.compare(end, 2, ", ") == 0;
        if (starts && ends) return p;
    }
    return std::string::npos;
}

size_t charsIn(const std::string& s) {
    size_t n = 0;
    // UTF-8 continuation bytes are not counted, so a two-byte Cyrillic letter is one character.
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

bool toggleItem(std::string& col, const std::string& item, size_t maxChars) {
    const size_t p = findItem(col, item);
    if (p == std::string::npos) {
        // The 2 is the separator's length, counted even when the column is empty. Only adding can
        // fail; removing an item has no limit to meet.
        if (charsIn(col) + charsIn(item) + 2 > maxChars) return false;
        col += (col.empty() ? "" : ", ") + item;
    } else if (p + item.size() < col.size()) {
        // Removes the separator behind the item: "a, b, c" without b becomes "a, c".
        col.erase(p, item.size() + 2);
    } else {
        // The last item takes the separator before it along: "a, b" without b becomes "a". An item
        // standing alone starts at 0 and leaves an empty text.
        col.erase(p >= 2 ? p - 2 : p);
    }
    return true;
}

bool keepDraft() {
    auto& r = plat::rt();
    plat::FileError e;
    plat::FileLock lock = r.files().lock(kDraftFile, &e);
    if (!lock.ok()) {
        r.trace().log("File error: " + e.message);
        return false;
    }
    // Without a draft the file is replaced by an empty one, in which storedDraft finds no record.
    std::string text;
    if (draft) {
        text = headerRow() + entryRow(*draft);
        // Stored byte for byte as the second record, so that find() can match it in the diary once
        // it is read back.
        if (!editing.raw.empty()) text += editing.raw + "\r\n";
    }
    if (!r.files().replaceFile(kDraftFile, text, &e)) {
        r.trace().log("File error: " + e.message);
        return false;
    }
    return true;
}

std::optional<Entry> storedDraft(Record* edited) {
    auto& r = plat::rt();
    plat::FileError e;
    auto data = r.files().readFile(kDraftFile, &e, kMaxBytes);
    if (!data) {
        if (e.failed()) r.trace().log("File error: " + e.message);
        return std::nullopt;
    }
    Reader reader(*data, 0);
    reader.more(data->size());
    Book b = reader.take();
    if (b.records.empty() || !b.records[0].entry) return std::nullopt;
    // Without a second record the caller gets an empty Record, for which find() gives -1.
    if (edited) *edited = b.records.size() > 1 ? b.records[1] : Record{};
    return b.records[0].entry;
}

}  // namespace app::diary
