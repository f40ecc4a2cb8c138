/*
 * Turns CSV text into records and back, and adds logging to the file calls. read() drops the BOM
 * and calls next() until it gives false; next() cuts one record off with readRecord, checks it
 * with validUtf8 and the caller's Accept, and falls back to a single physical line when the
 * quoting leads astray. Position, line number and header flag belong to the caller, so reading can
 * pause between records. row() is the writing half.
 */
#include "csv.h"

#include "app.h"

namespace app::csv {

bool validUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // n is how many continuation bytes must follow: 0 for ASCII, 2 after E2. 9 marks a byte
        // that cannot start a character, such as 80 or C1.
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
            // A quote opens a quoted field only as the field's very first character; further in,
            // as in 5"x, it is ordinary text.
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
    // The two tests together take CRLF, a lone LF or a lone CR as one line end. *end stays before
    // it, so a record's raw text carries no line end of its own.
    if (i < s.size() && s[i] == '\r') ++i;
    if (i < s.size() && s[i] == '\n') ++i;
    *next = i;
    return true;
}

int linesIn(std::string_view s) {
    int n = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == '\n' || (s[i] == '\r' && (i + 1 >= s.size() || s[i + 1] != '\n'))) ++n;
    return n;
}

bool next(std::string_view s, size_t* at, int* lineNo, bool* first, const Accept& isHeader, const Accept& accept,
          Line* out) {
    auto takes = [&](const std::vector<std::string>& f, std::string_view text) {
        return validUtf8(text) && accept(f);
    };
    size_t pos = *at;
    std::vector<std::string> f;
    while (pos < s.size()) {
        size_t next = 0, end = 0;
        bool ok = readRecord(s, pos, &f, &next, &end);
        std::string_view text = ok ? s.substr(pos, end - pos) : std::string_view();
        const bool multiLine = ok && linesIn(text) > 0;
        bool good = ok && takes(f, text);
        // A stray quote must not swallow the lines after it: a record over several lines is
        // taken only when it is good and none of its later lines is a good record by itself.
        if (good && multiLine) {
            for (size_t q = s.find('\n', pos); ok && q != std::string_view::npos && q + 1 < end;
                 q = s.find('\n', q + 1)) {
                std::vector<std::string> g;
                size_t n2 = 0, e2 = 0;
                if (readRecord(s, q + 1, &g, &n2, &e2)) {
                    const std::string_view one = s.substr(q + 1, e2 - q - 1);
                    if (linesIn(one) == 0 && takes(g, one)) ok = false;
                }
            }
            if (!ok) good = false;
        }
        // A refused record over several lines is handled like broken quoting, so that it costs one
        // line only. A refused one-line record keeps its text and goes out without fields.
        if (ok && !good && multiLine) ok = false;
        if (!ok) {
            // The damaged physical line alone; reading goes on from the next one.
            size_t nl = s.find('\n', pos);
            end = nl == std::string_view::npos ? s.size() : nl;
            next = nl == std::string_view::npos ? s.size() : nl + 1;
            if (end > pos && s[end - 1] == '\r') --end;
            text = s.substr(pos, end - pos);
        }
        // Taken before the count moves on: a record over three lines reports its first one and
        // leaves *lineNo three higher.
        const int here = *lineNo;
        *lineNo += linesIn(s.substr(pos, next - pos));
        if (next == pos) break;  // cannot happen, but never loop for ever
        pos = next;
        *at = pos;
        if (text.empty()) continue;  // blank lines carry nothing
        if (*first) {
            *first = false;
            // ok comes first because f may hold half-read fields after broken quoting.
            if (ok && isHeader(f)) continue;
        }
        out->fields.reset();
        if (good) out->fields = std::move(f);
        out->raw = std::string(text);
        out->line = here;
        return true;
    }
    *at = s.size();
    return false;
}

std::vector<Line> read(std::string_view s, const std::vector<std::string>& header, const Accept& accept) {
    std::vector<Line> out;
    if (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);  // a file once saved by a spreadsheet
    size_t pos = 0;
    int line = 1;
    bool first = true;
    // Reused after being moved from: next() sets all its members before it returns true.
    Line l;
    const Accept isHeader = [&](const std::vector<std::string>& f) { return f == header; };
    while (next(s, &pos, &line, &first, isHeader, accept, &l)) out.push_back(std::move(l));
    return out;
}

std::string row(const std::vector<std::string>& fields) {
    std::string out;
    for (size_t k = 0; k < fields.size(); ++k) {
        if (k) out += ',';
        const std::string& v = fields[k];
        if (v.find_first_of(",\"\r\n") == std::string::npos) {
            out += v;
            continue;
        }
        // Inner quotes are doubled, which readRecord undoes: 5"x is written as "5""x".
        out += '"';
        for (char c : v) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    return out + "\r\n";
}

bool readWhole(const char* name, size_t maxBytes, std::optional<std::string>* text, std::string* error) {
    auto& r = plat::rt();
    plat::FileError err;
    *text = r.files().readFile(name, &err, maxBytes);
    if (*text || !err.failed()) return true;
    r.trace().log("File error: " + err.message);
    if (error) *error = err.message;
    return false;
}

plat::FileLock lock(const char* name, std::string* error) {
    auto& r = plat::rt();
    plat::FileError err;
    plat::FileLock l = r.files().lock(name, &err);
    if (!l.ok()) {
        r.trace().log("File error: " + err.message);
        if (error) *error = err.message;
    }
    return l;
}

std::string asText(const std::string& field) {
    if (!field.empty() && std::string_view("=+-@\t\r").find(field[0]) != std::string_view::npos)
        return "'" + field;
    return field;
}

}  // namespace app::csv
