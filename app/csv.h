// The CSV of the app's data files (RFC 4180, UTF-8): records that may span lines inside
// quotes, and a reader that keeps every damaged line word for word instead of dropping it.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../platform/files.h"

namespace app::csv {

// Reads a data file whole, within `maxBytes`: *text stays empty when there is no file yet.
// False when a file is there but cannot be read: *error then holds the system's message (also
// logged as "File error: ..."), and the file must not be written over.
bool readWhole(const char* name, size_t maxBytes, std::optional<std::string>* text, std::string* error);
// Takes the data file's lock for a read-modify-write; when another instance keeps it, the lock
// is not ok and *error says why (also logged).
plat::FileLock lock(const char* name, std::string* error);

// One record of a file: its fields when it is one of the file's records, and its text as read
// (so that a record can be written back byte for byte).
struct Line {
    std::optional<std::vector<std::string>> fields;  // absent: a damaged line
    std::string raw;
    int line = 0;  // where it began in the file, from 1
};
// Whether a record's fields make one of the file's records.
using Accept = std::function<bool(const std::vector<std::string>&)>;
// Every record of the text in order, blank lines and a first line equal to `header` left out,
// a leading BOM skipped. A record over several lines is taken only when it is accepted and
// none of its later lines is accepted by itself; otherwise its first line alone is damaged.
std::vector<Line> read(std::string_view s, const std::vector<std::string>& header, const Accept& accept);
// One step of read(), for a reader that goes a piece at a time: the record at *pos of `s` (a
// text whose BOM is gone already), moving *pos and *line on. False when there is nothing more
// to give: the text's end. `*first` is true until the first record has been seen, which is left
// out when `isHeader` takes it.
bool next(std::string_view s, size_t* pos, int* line, bool* first, const Accept& isHeader, const Accept& accept,
          Line* out);

// One record from `pos`: its fields, where it ends (*end) and where the next begins (*next).
// False when its quoting is broken (a quote left open to the end of the text, or text after a
// closing quote).
bool readRecord(std::string_view s, size_t pos, std::vector<std::string>* fields, size_t* next, size_t* end);
bool validUtf8(std::string_view s);
// Line breaks in the text (CRLF, LF or a lone CR each count once).
int linesIn(std::string_view s);
// One CSV row of fields with its CRLF, quoted where a field holds a comma, a quote or a line
// break.
std::string row(const std::vector<std::string>& fields);
// A field as a spreadsheet must show it: one that would start a formula (=, +, -, @, or a tab
// or carriage return first) gets a leading apostrophe, the usual mark of text.
std::string asText(const std::string& field);

}  // namespace app::csv
