/*
 * Turns the plan into text and back, loads, saves and exports it, and offers ready answers for its
 * parts. parse and serialize are a pair: the titles one writes are how the other knows where a
 * part begins. save takes the file's lock, calls load again to see that the file can be read, then
 * replaces the whole of it, so the caller's Plan must still carry the unknown lines in `other` or
 * they are lost. choices stands apart: it draws on the diary and the saved cards, not on the plan
 * file.
 */
#include "plan.h"

#include <algorithm>
#include <map>

#include "../content/content.h"
#include "../platform/files.h"
#include "app.h"

namespace app::plan {

namespace {
const char* const kHeading = "План на будущее";

// Splits at \n and drops one \r from the end of a line, so both kinds of line ending read alike.
// Empty text gives one empty line, and text ending in \n gives an empty last one, which the
// callers have to skip.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t from = 0;
    while (from <= text.size()) {
        size_t nl = text.find('\n', from);
        std::string l = text.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        out.push_back(std::move(l));
        if (nl == std::string::npos) break;
        from = nl + 1;
    }
    return out;
}

std::vector<std::string> items(const std::string& s) {
    std::vector<std::string> out;
    size_t from = 0;
    while (from < s.size()) {
        size_t p = s.find(", ", from);
        out.push_back(s.substr(from, p == std::string::npos ? std::string::npos : p - from));
        if (p == std::string::npos) break;
        from = p + 2;
    }
    return out;
}
// The items seen, the most frequent first (equal counts in alphabetical order).
std::vector<std::string> byUse(const std::map<std::string, int>& seen) {
    // Counts go in negated so that an ascending sort puts the largest first: items seen 3 times
    // and once become -3 and -1.
    std::vector<std::pair<int, std::string>> ranked;
    ranked.reserve(seen.size());
    for (auto& [k, n] : seen)
        if (!k.empty()) ranked.emplace_back(-n, k);
    std::sort(ranked.begin(), ranked.end());
    std::vector<std::string> out;
    // The extra room is for the cards, 29 at most, that choices may add to the result.
    out.reserve(ranked.size() + 29);
    for (auto& [n, k] : ranked) out.push_back(k);
    return out;
}
}  // namespace

bool Plan::empty() const {
    for (auto& p : parts)
        if (!p.empty()) return false;
    return other.empty();
}

// parse finds the parts by comparing whole lines with these strings, so after a rewording the old
// heading in a saved file would be read as ordinary text.
const char* title(int part) {
    static const char* const titles[kParts] = {"Мои ранние признаки", "Что мне помогает больше всего",
                                               "Если приступы вернутся", "Кому я позвоню"};
    return part >= 0 && part < kParts ? titles[part] : "";
}

Plan parse(const std::string& text) {
    Plan p;
    int part = -1;
    for (const std::string& l : lines(text)) {
        // Only ahead of the first part is this line the file's own heading; further down it counts
        // as the user's text.
        if (part < 0 && l == kHeading) continue;
        int found = -1;
        for (int k = 0; k < kParts; ++k)
            if (l == title(k)) found = k;
        if (found >= 0) {
            part = found;
            continue;
        }
        if (l.empty()) continue;
        // Text ahead of the first title goes to `other`. Lines are joined by \n with none at the
        // end, and a title met twice adds to the same part.
        std::string* into = part >= 0 ? &p.parts[size_t(part)] : &p.other;
        if (!into->empty()) *into += '\n';
        *into += l;
    }
    return p;
}

std::string serialize(const Plan& p) {
    std::string out = std::string(kHeading) + "\r\n";
    // Lines under no heading of ours stand where they are read back as such: before the first.
    for (const std::string& l : lines(p.other))
        if (!p.other.empty()) out += l + "\r\n";
    // A part without text still gets its title; the blank line before each title is skipped by
    // parse.
    for (int k = 0; k < kParts; ++k) {
        out += "\r\n" + std::string(title(k)) + "\r\n";
        for (const std::string& l : lines(p.parts[size_t(k)]))
            if (!l.empty()) out += l + "\r\n";
    }
    return out;
}

Stored load() {
    auto& r = plat::rt();
    Stored s;
    plat::FileError err;
    auto data = r.files().readFile(kFile, &err, kMaxBytes);
    if (!data) {
        // No data and no failure means there is no file: the state stays Absent and the plan
        // empty, which save accepts.
        if (err.failed()) {
            r.trace().log("File error: " + err.message);
            s.state = Stored::State::Unreadable;
            s.error = err.message;
        }
        return s;
    }
    s.state = Stored::State::Read;
    s.plan = parse(*data);
    return s;
}

bool save(const Plan& p, std::string* err) {
    auto& r = plat::rt();
    plat::FileError e;
    // Held until the function returns, so the check below and the replacement happen under one
    // lock.
    plat::FileLock lock = r.files().lock(kFile, &e);
    if (!lock.ok()) {
        r.trace().log("File error: " + e.message);
        if (err) *err = e.message;
        return false;
    }
    // Read again under the lock: a file that has become unreadable is left alone.
    const Stored now = load();
    if (now.state == Stored::State::Unreadable) {
        if (err) *err = now.error;
        return false;
    }
    if (!r.files().replaceFile(kFile, serialize(p), &e)) {
        r.trace().log("File error: " + e.message);
        if (err) *err = e.message;
        return false;
    }
    return true;
}

std::string exportBesideDiary() {
    const Stored s = load();
    if (s.state == Stored::State::Unreadable) return "Файл плана сейчас не читается, он не сохранён.";
    // This covers an absent file too, since load then returns an empty plan.
    if (s.plan.empty()) return "";
    std::string where, err;
    if (!plat::rt().exportFile(kExportFile, "text/plain", serialize(s.plan), &where, &err))
        return "Не удалось сохранить план.";
    return where.empty() ? std::string("План: файл ") + kExportFile + " готов." : "План сохранён:\n" + where;
}

std::vector<std::string> choices(int part, const diary::Book& diary, const std::vector<int>& savedCards) {
    switch (part) {
        case 0: {
            // The body's first signs, as the diary's entries name them, most frequent first.
            std::map<std::string, int> seen;
            for (auto& r : diary.records)
                if (r.entry)
                    for (auto& i : items(r.entry->sensations)) ++seen[i];
            // The user's own signs come first; a fixed one is added only when the diary has not
            // already named it.
            std::vector<std::string> out = byUse(seen);
            for (const char* c : {"плохой сон", "много стресса", "избегаю мест, где было плохо",
                                  "постоянно прислушиваюсь к сердцу"})
                if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
            return out;
        }
        case 1: {
            std::map<std::string, int> seen;
            for (auto& r : diary.records) {
                if (!r.entry) continue;
                for (auto& i : items(r.entry->actions))
                    if (i != "ушёл/ушла" && i != "выпил(а) таблетку") ++seen[i];
                for (auto& i : items(r.entry->replacement)) ++seen[i];
            }
            std::vector<std::string> out = byUse(seen);
            // Cards are numbered from 1: savedCards[k] is the mark of card k, whose text is
            // copingCards[k - 1].
            for (int k = 1; k <= 29; ++k) {
                if (size_t(k) >= savedCards.size() || savedCards[size_t(k)] != 1) continue;
                std::string fear = content::copingCards[size_t(k - 1)].fear;
                // Cuts the text up to and including the first ". ", so "3. Текст" would become
                // "Текст"; without one the whole text is used.
                const size_t dot = fear.find(". ");
                out.push_back("карточка «" + (dot == std::string::npos ? fear : fear.substr(dot + 2)) + "»");
            }
            if (out.empty()) out = {"дыхательное упражнение", "остался/осталась и переждал(а)", "карточки"};
            return out;
        }
        case 2:
            return {"вернуться к практике в «Моей практике»",
                    "снова вести дневник",
                    "перечитать свои карточки",
                    "снова делать дыхательные упражнения",
                    "записаться к специалисту",
                    "не избегать мест, где было страшно"};
        default: return {"близкий человек", "друг или подруга", "мой психотерапевт", "мой врач"};
    }
}

}  // namespace app::plan
