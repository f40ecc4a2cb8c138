// The exposure practice: the symptom-induction exercises and their safety check, the ladder of
// sensations, the ladder of avoided situations, and practice.csv, the one file that keeps every
// trial and step (UTF-8 CSV with a header row, CRLF; the diary's rules: atomic replace, a
// bounded read, a damaged line kept word for word and counted, every change made under the
// file's lock on what the file holds at that moment). Records are only ever added: the newest
// safety check counts, a situation is re-rated or removed by a newer record.
#pragma once
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace app::practice {

inline const char* const kFile = "practice.csv";
inline const char* const kExportFile = "rovnodukh-praktika.csv";
inline constexpr size_t kMaxBytes = 8 << 20;

// ---- the exercises ---------------------------------------------------------------------------
// What to ask a doctor about first, in the order the safety check lists them.
enum Condition { Heart, Pressure, Lungs, Epilepsy, Pregnancy, Fainting, Injury, NeckBack, Eyes, kConditions };
const char* conditionName(int c);  // «болезнь сердца или нарушение ритма», ...

struct Exercise {
    const char* name;        // also its key in the file
    int seconds;             // the countdown
    const char* how;         // the one-screen instruction
    const char* sensations;  // what it usually brings
    std::set<int> contraindications;
    // A narration that paces the exercise through its whole countdown, spoken over it in place
    // of the usual start and ten-seconds notes; nullptr: none.
    const char* track = nullptr;
};
const std::vector<Exercise>& exercises();
// The exercise of that name, or -1.
int exerciseIndex(std::string_view name);

// The feared outcomes offered before an exercise (the user may write their own instead).
const std::vector<std::string>& fears();
// The answer back in one sentence or two: what was expected and how sure, and what happened.
std::string answerBack(const std::string& fear, int confidence, bool happened);

// ---- records ---------------------------------------------------------------------------------
// The columns of the file, in order.
const std::vector<std::string>& columns();

struct Trial {  // one run of an exercise
    std::string when, exercise;
    int planned = 0, done = 0;  // seconds
    bool stopped = false;       // ended by «Стоп» before its time
    std::string fear;
    int confidence = -1;                                 // 0..100, -1: not given
    int sensations = -1, anxiety = -1, likeAttack = -1;  // 0..10
    std::optional<bool> happened;
};

struct Situation {  // an avoided situation on the ladder
    std::string when, name;
    int rating = -1;  // 0..10
};

struct Step {                              // one practice of a situation
    std::string when, situation, plan;     // the plan: where, and for how long
    std::vector<std::string> leaveBehind;  // safety behaviours left at home
    std::string expect;
    int confidence = -1;
    int fearStart = -1, fearPeak = -1, fearEnd = -1;  // 0..10
    int minutes = -1;
    std::optional<bool> happened;
};

struct Check {  // the safety check's answer
    std::string when;
    std::set<int> conditions;  // empty: none of them
};

struct Record {
    enum class Kind { Check, Allowed, Trial, Situation, Removed, Step, Damaged } kind = Kind::Damaged;
    Check check;
    std::string name;  // Allowed: the exercise; Removed: the situation
    std::string when;  // Allowed, Removed
    Trial trial;
    Situation situation;
    Step step;
    std::string raw;  // as read from the file; empty for a new record
    int line = 0;
};

struct Log {
    std::vector<Record> records;  // file order: oldest first
    enum class State { Absent, Read, Unreadable } state = State::Absent;
    std::string error;  // the system's message when Unreadable
    size_t damaged() const;

    // What the records say now.
    std::optional<Check> check() const;  // the newest safety check
    bool allowed(int exercise) const;    // confirmed by the user despite a condition
    // Whether the exercise may be started: a check is stored, and none of its conditions is
    // one of the exercise's, or the user confirmed it.
    bool available(int exercise) const;
    std::vector<Trial> trials(int exercise) const;                // oldest first
    std::vector<Situation> situations() const;                    // the current ones, newest rating each
    std::vector<Step> steps(const std::string& situation) const;  // oldest first
};

// The file's text and back (damaged lines are logged by number and kept as they stood).
Log parse(std::string_view text);
std::string serialize(const Log& l);
// A row of the file for a new record.
std::string rowOf(const Record& r);
// What the user exports: a BOM, the header and every readable record, oldest first; a field
// a spreadsheet would run as a formula is written as text.
std::string exportText(const Log& l);

// Reads practice.csv (a missing file is an empty log).
Log load();
// Adds the record to the file as it is now: under the file's lock, read again, the record
// appended, replaced atomically. False with the system's message in *err (also logged); the
// file is then as it was. *now gets the log as it then stands.
bool add(const Record& r, Log* now, std::string* err);
// As add, but in place of the row written earlier as `earlier` while it is still in the file (a
// trial kept as the app was ending is completed, not written twice). *written gets the row as
// it now stands in the file.
bool put(const Record& r, const std::string& earlier, std::string* written, std::string* err);
// Set by the exercise screen while a trial is begun and not yet in the file; run when the app
// ends or goes to the background.
extern std::function<void()> pendingWrite;
// Exports the practice as rovnodukh-praktika.csv beside the diary's export. Returns what the
// user is told of it: nothing when there is no practice to export, else where it went or why it
// could not be written (or read).
std::string exportBesideDiary();
// Whether there is any practice to export (or a file that cannot be read, which is told).
bool hasExport();
// Tells the user that what they just did was not saved, in the app's alert; the system's
// message `err` stays in the log (add() wrote it there), never in front of the user.
void tellNotSaved(const std::string& err);

// ---- the ladders -----------------------------------------------------------------------------
// The ladder of sensations, from the trials of the available exercises.
struct SensationLadder {
    bool firstRoundDone = false;  // every available exercise tried at least once
    std::vector<int> steps;       // the ones at least 3 of 10 like an attack, least frightening first
    std::vector<int> unlike;      // tried, but less than 3 of 10 like an attack
    int next = -1;                // the exercise to practise next, -1: none left
};
// `available` and `trials` by exercise index.
SensationLadder sensationLadder(const std::vector<bool>& available, const std::vector<std::vector<Trial>>& trials);
SensationLadder sensationLadder(const Log& l);
// Whether the last two trials of an exercise had an anxiety of 3 or less: time to move on.
bool readyToMoveOn(const std::vector<Trial>& trials);

struct SituationLadder {
    std::vector<Situation> steps;  // least frightening first (equal ratings: the older first)
    std::vector<bool> done;        // two practices that ended at 3 or less
    int next = -1;                 // the first step not done, -1: all done (or none)
};
SituationLadder situationLadder(const Log& l);
bool stepDone(const std::vector<Step>& steps);

// Chips of the situation ladder and of what to leave at home.
const std::vector<std::string>& situationChoices();
const std::vector<std::string>& safetyBehaviours();

// The exercise and the situation the practice screens are on: kept between them, as
// navigation hands no data to a screen.
extern int currentExercise;
extern std::string currentSituation;
// The step being planned: kept while the user is out practising, until its answers are saved.
// The plan's two parts stay apart while it is made; they become the step's plan when it is saved.
struct StepPlan {
    Step step;
    std::string where;
    int minutes = -1;  // how long the user means to stay
};
extern std::optional<StepPlan> stepDraft;
void resetGlobals();

// The step being planned is also kept in its own file (practice.csv's header and the step's row,
// the planned minutes in «Задано»), replaced whole under its lock, so that leaving the app
// between the plan and the practice loses nothing. It is read once a run before it is written.
inline const char* const kDraftFile = "practice-draft";
inline const char* const kDamagedDraftFile = "practice-draft.damaged";
struct StoredDraft {
    // Damaged: its text did not read as a plan and is kept in kDamagedDraftFile. Unreadable:
    // the file cannot be read (or its text could not be set aside) and is never written in this run.
    enum class State { None, Kept, Damaged, Unreadable } state = State::None;
    std::optional<StepPlan> plan;
};
StoredDraft storedDraft();
// Writes stepDraft (an empty file when there is none) if it changed since it was last read or
// written. False: not written (logged); nothing is written before storedDraft() was asked.
bool keepDraft();

}  // namespace app::practice
