// The diary of attacks: entries kept in diary.csv in the documents directory, never sent
// anywhere. One UTF-8 CSV file with quoting where needed, a header row, CRLF line ends. A line
// that cannot be read as an entry is skipped and written back as it stood, so nothing is lost;
// so is every record read from the file, and only new entries are written afresh.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app::diary {

inline const char* const kFile = "diary.csv";
inline const char* const kExportFile = "rovnodukh-dnevnik.csv";
// Years of daily entries fit many times over; a longer file is left alone as unreadable.
inline constexpr size_t kMaxBytes = 8 << 20;
// The five columns of the diary page, then the strength of the attack.
inline const char* const kColumns[6] = {"Дата",   "Ситуация",         "Мысли",
                                        "Эмоции", "Заменяющие мысли", "Сила приступа"};

struct Entry {
    std::string when;  // "14.03.2026 18:30", filled in when the entry is begun
    std::string situation, thoughts, emotions, replacement;
    int strength = -1;  // 0..10, -1 when not given
};

// One record of the file: an entry, or a damaged line kept word for word.
struct Record {
    std::optional<Entry> entry;
    std::string raw;  // the record's text as read from the file; empty for a new entry
    int line = 0;     // where it began in the file, from 1
};

struct Book {
    std::vector<Record> records;  // file order: oldest first
    // Absent: no file yet. Unreadable: a file is there but could not be read; it must not be
    // replaced, or the entries in it would be lost.
    enum class State { Absent, Read, Unreadable } state = State::Absent;
    std::string error;  // the system's message when Unreadable
    size_t entries() const;
};

// Parses the file's text; every damaged record gets a log line (its number, not its words).
Book parse(std::string_view text);
// The file's text: the header, then every record in order.
std::string serialize(const Book& b);
// What the user exports: a BOM (so spreadsheet programs take it as UTF-8), the header and the
// entries, oldest first, without the damaged lines.
std::string exportText(const Book& b);
// One CSV row of fields, quoted where a field holds a comma, a quote or a line break.
std::string csvRow(const std::vector<std::string>& fields);

// Reads diary.csv (a missing file is an empty diary).
Book load();
// Replaces diary.csv atomically with the book; refuses an Unreadable book. False with the
// system's message in *err (also logged as "File error: ...").
bool save(const Book& b, std::string* err);

// Changes diary.csv as it is now, not as this screen last read it: takes the file's lock, reads
// it again, applies `change` (which returns false when there is nothing to write) and saves.
// *now gets the book as it then stands (what was read, when nothing was written). False with
// *err when the file could not be read, locked or written; the file is then as it was.
bool update(const std::function<bool(Book&)>& change, Book* now, std::string* err);
// Where `record` (as read from the file) stands in `b` now, or -1: records are matched by their
// bytes, so a delete or an edit touches the entry the user saw, never "the k-th" of a stale copy.
long find(const Book& b, const Record& record);

// The moment now as the date column shows it, "DD.MM.YYYY HH:MM".
std::string nowText();

// The entry being written: it outlives a visit of the editor, so that leaving it by the back
// key loses nothing; saving or discarding ends it.
extern std::optional<Entry> draft;
void resetGlobals();

// Tap-to-choose answers of each column, in the order of the columns (situation first).
const std::vector<const char*>& choices(int column);  // column 1..4

}  // namespace app::diary
