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
// The five columns of the diary page, then the strength of the attack; files written before
// the attack's own details were kept have these six alone.
inline constexpr size_t kOldColumns = 6;
// Then when the attack began and for how long, what the body felt, what the user did, and what
// really happened in the end.
inline constexpr size_t kAllColumns = 11;
inline const char* const kColumns[kAllColumns] = {"Дата",
                                                  "Ситуация",
                                                  "Мысли",
                                                  "Эмоции",
                                                  "Заменяющие мысли",
                                                  "Сила приступа",
                                                  "Начало приступа",
                                                  "Длительность в минутах",
                                                  "Ощущения в теле",
                                                  "Что я сделал(а)",
                                                  "Что произошло на самом деле"};
// The longest text a field takes from the editor (characters, not bytes).
inline constexpr size_t kMaxField = 2000;
inline constexpr int kMaxMinutes = 24 * 60;

struct Entry {
    std::string when;  // "14.03.2026 18:30", filled in when the entry is begun
    std::string situation, thoughts, emotions, replacement;
    int strength = -1;    // 0..10, -1 when not given
    std::string started;  // when the attack began, as `when`; empty: at `when`
    int minutes = -1;     // how long it lasted, -1 when not given
    std::string sensations, actions, outcome;
    // The moment the attack began: `started`, or `when` for an entry that has none.
    const std::string& began() const { return started.empty() ? when : started; }
};
bool operator==(const Entry& a, const Entry& b);

// The text columns an entry is written in, by number: 1 situation, 2 thoughts, 3 emotions,
// 4 replacement thoughts, 5 sensations, 6 what the user did, 7 what really happened.
inline constexpr int kTextColumns = 7;
std::string& text(Entry& e, int k);
const std::string& text(const Entry& e, int k);
// The column's heading (as in the file).
const char* textTitle(int k);

// One record of the file: an entry, or a damaged line kept word for word.
struct Record {
    std::optional<Entry> entry;
    std::string raw;    // the record's text as read from the file; empty for a new entry
    int line = 0;       // where it began in the file, from 1
    bool wide = false;  // read with every column (false: a record of the older six)
};

struct Book {
    std::vector<Record> records;  // file order: oldest first
    // Absent: no file yet. Unreadable: a file is there but could not be read; it must not be
    // replaced, or the entries in it would be lost.
    enum class State { Absent, Read, Unreadable } state = State::Absent;
    std::string error;       // the system's message when Unreadable
    bool oldHeader = false;  // the file began with the six columns' header
    size_t entries() const;
    size_t damaged() const { return records.size() - entries(); }
};

// Parses the file's text; every damaged record gets a log line (its number, not its words).
Book parse(std::string_view text);

// Reads a long file a piece at a time, so that a screen can show the newest entries at once
// and take in the rest in slices: the records of the text's end first (tail()), then the ones
// before them in order (more()). Together they are exactly what parse() gives.
class Reader {
public:
    // `text` must outlive the reader. `tailLines`: about how many lines the tail takes.
    Reader(std::string_view text, int tailLines);
    // The last records, oldest first. Their line numbers are known once more() has finished.
    std::vector<Record>& tail() { return tail_; }
    // Reads on before the tail for about `bytes`; true once everything before it is read.
    bool more(size_t bytes);
    bool done() const { return pos_ >= tailStart_; }
    // Once done: the whole book, the records before the tail and the tail's, in file order.
    Book take();
    // How much of the text before the tail more() has not read yet, in bytes.
    size_t unreadBytes() const { return done() ? 0 : tailStart_ - pos_; }

private:
    std::string_view s_;
    size_t tailStart_ = 0, pos_ = 0;
    int line_ = 1;
    bool first_ = true, oldHeader_ = false;
    std::vector<Record> head_, tail_;
};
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
// key loses nothing; saving or discarding ends it. `editing`: the record it changes, as read
// from the file (empty raw: a new entry).
extern std::optional<Entry> draft;
extern Record editing;
void resetGlobals();

// The draft is also kept in its own file (as diary.csv is: a header and the entry, then the
// record being edited), written when a field is committed and when the app ends or goes to the
// background, so that a closed window or a phone that ended the app loses nothing of it.
inline const char* const kDraftFile = "diary-draft";
bool keepDraft();  // writes the draft (or clears the file when there is none); false: not written
// The draft left by an earlier run, if its file holds one.
std::optional<Entry> storedDraft(Record* editing);

// A column's text is its items joined by ", ": the answers tapped and the words typed. An
// answer may hold a comma itself, so it is found as a whole between separators.
size_t findItem(const std::string& s, const std::string& item);
// Adds the item at the end, or removes it (and one separator beside it) when it is there. False
// when adding it would make the text longer than `maxChars` characters: nothing changes then.
bool toggleItem(std::string& s, const std::string& item, size_t maxChars);
size_t charsIn(const std::string& s);

// Tap-to-choose answers of each text column (see text()).
const std::vector<const char*>& choices(int column);
// How long an attack lasted, in minutes, as tap-to-choose answers.
const std::vector<int>& durations();

// "DD.MM.YYYY HH:MM" as minutes since 1970 (the wall clock as written, no time zone), or -1.
long long minutesOf(const std::string& when);
std::string textOfMinutes(long long minutes);

}  // namespace app::diary
