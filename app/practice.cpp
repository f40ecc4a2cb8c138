/*
 * Keeps the practice log, a CSV file of checks, permissions, exercise trials, situations and
 * steps, and works out from it what the user should do next. recordOf and fieldsOf translate
 * between a row and a Record, and parse, serialize, load and put build on them. The log is read as
 * a history: present state, such as the current health check or the list of situations, is found
 * by going through the records in file order. The step being planned has a file of its own, and
 * storedDraft must be called before keepDraft will write it. The ladders are computed from the log
 * on each call and store nothing.
 */
#include "practice.h"

#include <algorithm>
#include <map>

#include "../platform/services.h"
#include "app.h"
#include "csv.h"
#include "diary.h"

namespace app::practice {

int currentExercise = 0;
std::string currentSituation;
// keepDraft writes this to the draft file; when it is empty, the file is emptied as well.
std::optional<StepPlan> stepDraft;
// The app's ending handler calls this, when set, just before keepDraft, so an answer still waiting
// reaches the file.
std::function<void()> pendingWrite;
namespace {
struct DraftFile {
    bool read = false;                // storedDraft() was asked in this run
    bool blocked = false;             // it could not be read: never written over
    std::optional<std::string> kept;  // what the file holds, as far as this run knows
};
// Ties storedDraft to keepDraft: the first fills it in, the second obeys it.
DraftFile draftFile;
}  // namespace
// Clearing draftFile also clears its `read` flag, so keepDraft leaves the file alone until
// storedDraft has been called again.
void resetGlobals() {
    pendingWrite = nullptr;
    currentExercise = 0;
    currentSituation.clear();
    stepDraft.reset();
    draftFile = DraftFile{};
}

// ---- the exercises ---------------------------------------------------------------------------

const char* conditionName(int c) {
    // A condition's number is its place here. Check rows store the text, not the number, so
    // rewording a name would make recordOf reject the older checks that contain it.
    static const char* const names[kConditions] = {"болезнь сердца или нарушение ритма",
                                                   "высокое давление",
                                                   "астма или другая болезнь лёгких",
                                                   "эпилепсия",
                                                   "беременность",
                                                   "склонность к обморокам",
                                                   "недавняя травма или операция",
                                                   "проблемы с шеей или спиной",
                                                   "глаукома или отслоение сетчатки"};
    return c >= 0 && c < kConditions ? names[c] : "";
}

// Trials and permissions in the log refer to an exercise by its name, so renaming one cuts it off
// from its history. The order matters too: the first round of the ladder follows it, and it
// settles ties later. The last list in an entry holds the conditions for which Log::available asks
// for a permission; an empty one, as in the last exercise, means none is needed.
const std::vector<Exercise>& exercises() {
    static const std::vector<Exercise> all = {
        {"Покачать головой",
         30,
         "Сядьте прямо, глаза держите открытыми. Покачивайте головой из стороны в сторону, плавно, примерно раз "
         "в секунду, до конца отсчёта. Потом поднимите взгляд на неподвижный предмет и посидите спокойно.",
         "Головокружение, лёгкая неустойчивость, ощущение, что всё вокруг плывёт.",
         {NeckBack, Fainting}},
        {"Голова между коленями",
         30,
         "Сядьте на стул, наклонитесь вперёд и опустите голову между коленями, ниже сердца. Оставайтесь так до "
         "конца отсчёта, а затем быстро, но без рывка, выпрямитесь и поднимите голову.",
         "Прилив крови к лицу, тяжесть в голове, лёгкое головокружение, когда Вы выпрямляетесь.",
         {Pressure, Pregnancy, Fainting, NeckBack, Eyes}},
        {"Бег на месте",
         60,
         "Бегите на месте, высоко поднимая колени, в быстром для Вас темпе. Можно держаться рукой за спинку "
         "стула. Вместо бега подойдут быстрые шаги вверх и вниз по ступеньке.",
         "Частое сильное сердцебиение, одышка, жар, пот, тяжесть в ногах.",
         {Heart, Pressure, Lungs, Pregnancy, Injury}},
        {"Задержать дыхание",
         30,
         "Сделайте обычный вдох, зажмите нос пальцами, закройте рот и не дышите до конца отсчёта. Если вдохнуть "
         "захочется раньше, вдохните: это тоже опыт.",
         "Нехватка воздуха, давление в груди, сильное желание вдохнуть, жар в лице.",
         {Heart, Lungs, Epilepsy, Pregnancy, Fainting}},
        {"Напрячь всё тело",
         60,
         "Сядьте и напрягите все мышцы сразу: сожмите кулаки, напрягите руки, плечи, живот и ноги, стисните "
         "зубы. Так сильно, как можете без боли. Держите напряжение до конца отсчёта и дышите как обычно.",
         "Дрожь, слабость и «ватные» мышцы после, жар, сердцебиение.",
         {Heart, Pressure, Injury, NeckBack}},
        {"Покружиться",
         60,
         "Встаньте посреди комнаты, где не обо что удариться, или сядьте на вращающийся стул. Кружитесь "
         "довольно "
         "быстро до конца отсчёта. Потом сразу сядьте и посмотрите на неподвижный предмет.",
         "Сильное головокружение, комната словно продолжает кружиться, тошнота, неустойчивость.",
         {Epilepsy, Pregnancy, Fainting, Injury, NeckBack}},
        {"Частое глубокое дыхание",
         60,
         "Сидя, дышите часто и глубоко: полный вдох и сильный выдох ртом, примерно раз в две секунды. "
         "Продолжайте "
         "до конца отсчёта, а потом дышите медленно, как обычно. Голос подскажет, когда вдыхать и "
         "выдыхать.",
         "Головокружение, покалывание в руках и губах, нехватка воздуха, ощущение нереальности.",
         {Heart, Lungs, Epilepsy, Pregnancy, Fainting},
         "praktika-dyhanie.mp3"},
        {"Дыхание через соломинку",
         120,
         "Возьмите в рот тонкую соломинку для коктейля, зажмите нос пальцами и дышите только через соломинку до "
         "конца отсчёта.",
         "Нехватка воздуха, ощущение, что задыхаетесь, сердцебиение.",
         {Heart, Lungs, Pregnancy}},
        {"Взгляд в одну точку",
         90,
         "Смотрите не отрываясь в одну точку на стене или на своё отражение в зеркале. Старайтесь не отводить "
         "взгляд до конца отсчёта.",
         "Ощущение нереальности: будто всё вокруг или Вы сами стали чужими; картинка плывёт.",
         {}},
    };
    return all;
}

// Gives the place in exercises(), or -1 for a name that is not there, such as one from an older
// log. The Log methods accept -1 and answer false or an empty list.
int exerciseIndex(std::string_view name) {
    const auto& all = exercises();
    for (size_t k = 0; k < all.size(); ++k)
        if (name == all[k].name) return int(k);
    return -1;
}

const std::vector<std::string>& fears() {
    static const std::vector<std::string> all = {"упаду в обморок", "задохнусь", "сердце не выдержит",
                                                 "сойду с ума", "потеряю контроль"};
    return all;
}

// Builds two sentences: what was expected, then what came of it. For "задохнусь", 80 and false the
// result is "Вы ждали удушья на 80 %. Удушья не было." A fear in the user's own words is quoted
// instead and followed by "Этого не случилось." A negative confidence means it was not given, and
// the percentage is left out.
std::string answerBack(const std::string& fear, int confidence, bool happened) {
    struct Words {
        const char* expected;  // after «Вы ждали»
        const char* didNot;    // what really happened
        bool clause;           // the expectation is a clause: the percentage follows a comma
    };
    // The keys must match the strings in fears() exactly; a fear not found here is treated as the
    // user's own words.
    static const std::map<std::string, Words> known = {
        {"упаду в обморок", {"обморока", "Обморока не было.", false}},
        {"задохнусь", {"удушья", "Удушья не было.", false}},
        {"сердце не выдержит", {"что сердце не выдержит", "Сердце выдержало.", true}},
        {"сойду с ума", {"что сойдёте с ума", "Рассудок остался при Вас.", true}},
        {"потеряю контроль", {"что потеряете контроль", "Контроль остался при Вас.", true}},
    };
    if (fear.empty()) return "Ощущения пришли и прошли сами.";
    // The no-break space keeps the number and its percent sign on one line.
    const std::string sure = confidence >= 0 ? "на " + std::to_string(confidence) + "\u00A0%" : "";
    std::string first;
    std::string second = "Этого не случилось.";
    auto it = known.find(fear);
    if (it != known.end()) {
        first = std::string(it->second.clause ? "Вы ждали, " : "Вы ждали ") + it->second.expected;
        if (!sure.empty()) first += (it->second.clause ? ", " : " ") + sure;
        second = it->second.didNot;
    } else {
        first = "Вы ждали: «" + fear + "»" + (sure.empty() ? "" : " — " + sure);
    }
    // This replaces the reassuring second sentence, whichever branch chose it, so that "did not
    // happen" is not said to someone who reported that it did.
    if (happened)
        second =
            "Вы отметили, что это случилось. Если было по-настоящему опасно, обсудите упражнение с врачом, "
            "прежде "
            "чем повторять его.";
    return first + ". " + second;
}

// ---- records ---------------------------------------------------------------------------------

const std::vector<std::string>& columns() {
    // The order must be that of enum Col, which indexes the fields of a row. These headings also
    // form the first row of the log, the draft and the export.
    static const std::vector<std::string> all = {"Вид",
                                                 "Дата",
                                                 "Название",
                                                 "Оценка",
                                                 "План",
                                                 "Оставить дома",
                                                 "Ожидание",
                                                 "Уверенность, %",
                                                 "Задано, с",
                                                 "Прошло, с",
                                                 "Остановлено",
                                                 "Ощущения",
                                                 "Тревога",
                                                 "Похоже на приступ",
                                                 "Страх в начале",
                                                 "Страх на пике",
                                                 "Страх в конце",
                                                 "Пробыл(а), мин",
                                                 "Сбылось"};
    return all;
}

namespace {

// Positions in a row, in step with columns(). kCols comes last, so it equals the number of
// columns, 19, and a new column has to go before it.
enum Col {
    cKind,
    cWhen,
    cName,
    cRating,
    cPlan,
    cLeave,
    cExpect,
    cSure,
    cPlanned,
    cDone,
    cStopped,
    cSensations,
    cAnxiety,
    cLike,
    cStart,
    cPeak,
    cEnd,
    cMinutes,
    cHappened,
    kCols
};

// These words are stored in the file and compared when it is read, so changing one makes existing
// rows of that kind unreadable.
const char* const kCheck = "проверка";
const char* const kAllowed = "разрешено";
const char* const kTrial = "ощущения";
const char* const kSituation = "ситуация";
const char* const kRemoved = "убрано";
const char* const kStep = "шаг";
const char* const kNone = "ничего из списка";
const char* const kSeparator = "; ";

// A number of the file: empty is -1 (not given); anything else must be a plain number in range.
std::optional<int> number(const std::string& f, int max) {
    if (f.empty()) return -1;
    // Five digits give at most 99999, so the sum below cannot overflow an int; longer text is
    // refused even if it is only leading zeros.
    if (f.size() > 5) return std::nullopt;
    int v = 0;
    for (char c : f) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    // Out of range makes the field invalid, not clamped: "120" with a maximum of 100 gives
    // nullopt.
    if (v > max) return std::nullopt;
    return v;
}

// A yes or no of the file: 1, 0, -1 when not given, -2 when it is neither.
int yesNo(const std::string& f) {
    if (f.empty()) return -1;
    if (f == "да") return 1;
    if (f == "нет") return 0;
    return -2;
}
// Both negative codes become "no answer", so a caller that must tell damage from a blank has to
// test for -2 itself, as recordOf does.
std::optional<bool> answer(int v) { return v < 0 ? std::nullopt : std::optional<bool>(v == 1); }

std::string num(int v) { return v >= 0 ? std::to_string(v) : std::string(); }
std::string yn(std::optional<bool> v) { return v ? (*v ? "да" : "нет") : ""; }

// The inverse of join. Empty pieces are dropped, and the step of 2 is the length of kSeparator.
std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> out;
    size_t p = 0;
    while (p < s.size()) {
        size_t q = s.find(kSeparator, p);
        if (q == std::string::npos) q = s.size();
        if (q > p) out.push_back(s.substr(p, q - p));
        p = q + 2;
    }
    return out;
}

std::string join(const std::vector<std::string>& v) {
    std::string out;
    for (auto& s : v) out += (out.empty() ? "" : kSeparator) + s;
    return out;
}

// The record of a row, or nullopt when the row is not one this file can hold.
std::optional<Record> recordOf(const std::vector<std::string>& f) {
    // Checked first, because the Col indexes below are valid only for a row of full width.
    if (f.size() != kCols) return std::nullopt;
    Record r;
    const std::string& kind = f[cKind];
    // Every number and answer must read, whatever the kind, so that a damaged row is not
    // half-taken.
    std::optional<int> rating = number(f[cRating], 10), sure = number(f[cSure], 100),
                       planned = number(f[cPlanned], 3600), done = number(f[cDone], 3600),
                       sensations = number(f[cSensations], 10), anxiety = number(f[cAnxiety], 10),
                       like = number(f[cLike], 10), start = number(f[cStart], 10), peak = number(f[cPeak], 10),
                       end = number(f[cEnd], 10), minutes = number(f[cMinutes], 24 * 60);
    const int stopped = yesNo(f[cStopped]), happenedCode = yesNo(f[cHappened]);
    const std::optional<bool> happened = answer(happenedCode);
    // After this loop the optionals can be dereferenced below without a further check. The value
    // may still be -1, for a field left empty.
    for (auto* n : {&rating, &sure, &planned, &done, &sensations, &anxiety, &like, &start, &peak, &end, &minutes})
        if (!*n) return std::nullopt;
    if (stopped == -2 || happenedCode == -2) return std::nullopt;
    if (kind == kCheck) {
        r.kind = Record::Kind::Check;
        r.check.when = f[cWhen];
        // A check with no conditions is stored as kNone, which is not a condition name and would
        // fail the lookup below.
        if (f[cName] != kNone)
            for (const std::string& name : split(f[cName])) {
                int c = 0;
                while (c < kConditions && name != conditionName(c)) ++c;
                // One unknown condition rejects the whole row: dropping just that name would turn
                // the check into one that allows more exercises than the user's answers did.
                if (c == kConditions) return std::nullopt;
                r.check.conditions.insert(c);
            }
    } else if (kind == kAllowed || kind == kRemoved) {
        if (f[cName].empty()) return std::nullopt;
        r.kind = kind == kAllowed ? Record::Kind::Allowed : Record::Kind::Removed;
        r.name = f[cName];
        r.when = f[cWhen];
    } else if (kind == kTrial) {
        if (f[cName].empty()) return std::nullopt;
        r.kind = Record::Kind::Trial;
        // Filled by position, so the values must follow the order of Trial's fields. A blank
        // "stopped" is read as not stopped.
        r.trial = Trial{f[cWhen], f[cName],    *planned, *done, stopped == 1, f[cExpect],
                        *sure,    *sensations, *anxiety, *like, happened};
    } else if (kind == kSituation) {
        if (f[cName].empty()) return std::nullopt;
        r.kind = Record::Kind::Situation;
        r.situation = Situation{f[cWhen], f[cName], *rating};
    } else if (kind == kStep) {
        if (f[cName].empty()) return std::nullopt;
        r.kind = Record::Kind::Step;
        r.step = Step{f[cWhen], f[cName], f[cPlan], split(f[cLeave]), f[cExpect], *sure,
                      *start,   *peak,    *end,     *minutes,         happened};
    } else {
        return std::nullopt;
    }
    return r;
}

// The inverse of recordOf. Columns that a kind does not use stay empty, and values not given (-1
// or nullopt) become empty fields, which recordOf reads back as not given.
std::vector<std::string> fieldsOf(const Record& r) {
    std::vector<std::string> f(kCols);
    switch (r.kind) {
        case Record::Kind::Check: {
            f[cKind] = kCheck;
            f[cWhen] = r.check.when;
            std::vector<std::string> names;
            for (int c : r.check.conditions) names.emplace_back(conditionName(c));
            f[cName] = names.empty() ? kNone : join(names);
            break;
        }
        case Record::Kind::Allowed:
        case Record::Kind::Removed:
            f[cKind] = r.kind == Record::Kind::Allowed ? kAllowed : kRemoved;
            f[cWhen] = r.when;
            f[cName] = r.name;
            break;
        case Record::Kind::Trial: {
            const Trial& t = r.trial;
            f[cKind] = kTrial;
            f[cWhen] = t.when;
            f[cName] = t.exercise;
            f[cExpect] = t.fear;
            f[cSure] = num(t.confidence);
            f[cPlanned] = num(t.planned);
            f[cDone] = num(t.done);
            f[cStopped] = t.stopped ? "да" : "нет";
            f[cSensations] = num(t.sensations);
            f[cAnxiety] = num(t.anxiety);
            f[cLike] = num(t.likeAttack);
            f[cHappened] = yn(t.happened);
            break;
        }
        case Record::Kind::Situation:
            f[cKind] = kSituation;
            f[cWhen] = r.situation.when;
            f[cName] = r.situation.name;
            f[cRating] = num(r.situation.rating);
            break;
        case Record::Kind::Step: {
            const Step& s = r.step;
            f[cKind] = kStep;
            f[cWhen] = s.when;
            f[cName] = s.situation;
            f[cPlan] = s.plan;
            f[cLeave] = join(s.leaveBehind);
            f[cExpect] = s.expect;
            f[cSure] = num(s.confidence);
            f[cStart] = num(s.fearStart);
            f[cPeak] = num(s.fearPeak);
            f[cEnd] = num(s.fearEnd);
            f[cMinutes] = num(s.minutes);
            f[cHappened] = yn(s.happened);
            break;
        }
        // Gives a blank row; serialize writes a damaged record from its raw text instead, and
        // exportText leaves it out.
        case Record::Kind::Damaged: break;
    }
    return f;
}

}  // namespace

size_t Log::damaged() const {
    return size_t(std::count_if(records.begin(), records.end(),
                                [](const Record& r) { return r.kind == Record::Kind::Damaged; }));
}

// Searches from the end, so the newest check wins over all earlier ones; nullopt means the
// questions have not been answered yet.
std::optional<Check> Log::check() const {
    for (size_t k = records.size(); k-- > 0;)
        if (records[k].kind == Record::Kind::Check) return records[k].check;
    return std::nullopt;
}

// For example, a check followed by a permission for this exercise gives true; once another check
// is added, the search meets that first and gives false until a new permission follows it. An
// index out of range gives false.
bool Log::allowed(int exercise) const {
    if (exercise < 0 || exercise >= int(exercises().size())) return false;
    // A confirmation counts from the newest check on: a new answer asks again.
    for (size_t k = records.size(); k-- > 0;) {
        if (records[k].kind == Record::Kind::Check) return false;
        if (records[k].kind == Record::Kind::Allowed && records[k].name == exercises()[size_t(exercise)].name)
            return true;
    }
    return false;
}

// Without a check on record no exercise is available. With one, a single condition shared with the
// exercise's list is enough to require a permission; with none shared, the exercise is open at
// once.
bool Log::available(int exercise) const {
    auto c = check();
    if (!c || exercise < 0 || exercise >= int(exercises().size())) return false;
    for (int x : exercises()[size_t(exercise)].contraindications)
        if (c->conditions.count(x)) return allowed(exercise);
    return true;
}

// Keeps file order, oldest first. The ladder relies on this: it takes front() as the first attempt
// and counts recent ones from the back.
std::vector<Trial> Log::trials(int exercise) const {
    std::vector<Trial> out;
    if (exercise < 0 || exercise >= int(exercises().size())) return out;
    for (auto& r : records)
        if (r.kind == Record::Kind::Trial && r.trial.exercise == exercises()[size_t(exercise)].name)
            out.push_back(r.trial);
    return out;
}

// Replays the log from the start. "в метро" rated 5 and later 7 appears once, in its first place,
// with 7; a removal takes it out, and adding it after that puts it at the end as new.
std::vector<Situation> Log::situations() const {
    std::vector<Situation> out;
    for (auto& r : records) {
        const std::string& name = r.kind == Record::Kind::Situation ? r.situation.name : r.name;
        if (r.kind != Record::Kind::Situation && r.kind != Record::Kind::Removed) continue;
        auto it = std::find_if(out.begin(), out.end(), [&](const Situation& s) { return s.name == name; });
        if (r.kind == Record::Kind::Removed) {
            if (it != out.end()) out.erase(it);
        } else if (it != out.end()) {
            it->rating = r.situation.rating;  // re-rated: it keeps its place among equals
        } else {
            out.push_back(r.situation);
        }
    }
    return out;
}

// Matches by name alone, so a situation removed and added again under the same name gets its
// earlier steps back.
std::vector<Step> Log::steps(const std::string& situation) const {
    std::vector<Step> out;
    for (auto& r : records)
        if (r.kind == Record::Kind::Step && r.step.situation == situation) out.push_back(r.step);
    return out;
}

// A damaged row becomes a record too, so one bad line does not cost the rest of the log and
// serialize can put it back where it stood.
Log parse(std::string_view text) {
    Log l;
    l.state = Log::State::Read;
    for (csv::Line& line :
         csv::read(text, columns(), [](const std::vector<std::string>& f) { return recordOf(f).has_value(); })) {
        Record r;
        if (line.fields) {
            // This relies on csv::read leaving `fields` set only for rows the predicate accepted;
            // otherwise an empty optional would be dereferenced.
            r = *recordOf(*line.fields);
        } else {
            plat::rt().trace().log(std::string(kFile) + ": line " + std::to_string(line.line) +
                                   " is damaged; it is skipped and kept in the file");
        }
        // Keeping the original text lets a save reproduce old rows unchanged, and put finds the
        // row to replace by it.
        r.raw = std::move(line.raw);
        r.line = line.line;
        l.records.push_back(std::move(r));
    }
    return l;
}

std::string rowOf(const Record& r) { return csv::row(fieldsOf(r)); }

// A record's raw text wins over its fields: after changing a record in memory, set raw to match or
// clear it, or the old row is written again.
std::string serialize(const Log& l) {
    std::string out = csv::row(columns());
    for (auto& r : l.records) out += r.raw.empty() ? rowOf(r) : r.raw + "\r\n";
    return out;
}

// Starts with the UTF-8 byte order mark, by which spreadsheet programs recognise the encoding.
// Rows are built afresh from the fields, not copied from raw, so each can pass through
// csv::asText.
std::string exportText(const Log& l) {
    std::string out = "\xEF\xBB\xBF" + csv::row(columns());
    for (auto& r : l.records) {
        if (r.kind == Record::Kind::Damaged) continue;
        std::vector<std::string> f = fieldsOf(r);
        for (auto& x : f) x = csv::asText(x);
        out += csv::row(f);
    }
    return out;
}

// A file that exists but cannot be read is marked Unreadable, with the message in `error`; with no
// data the log comes back empty in its default state.
Log load() {
    std::optional<std::string> data;
    Log l;
    if (!csv::readWhole(kFile, kMaxBytes, &data, &l.error)) {
        l.state = Log::State::Unreadable;
        return l;
    }
    return data ? parse(*data) : l;
}

// Appends, because the empty `earlier` matches no row. *now is loaded again on failure as well, so
// the caller goes on with what the file really holds and not with the answer that was lost.
bool add(const Record& rec, Log* now, std::string* err) {
    if (!put(rec, "", nullptr, err)) {
        if (now) *now = load();
        return false;
    }
    if (now) *now = load();
    return true;
}

// Adds a row, or replaces the one whose raw text equals `earlier`. A caller can save an answer,
// keep *written and pass it as `earlier` to correct that same row in place. If the row is no
// longer there, the record is appended.
bool put(const Record& rec, const std::string& earlier, std::string* written, std::string* err) {
    auto& r = plat::rt();
    plat::FileLock lock = csv::lock(kFile, err);
    if (!lock.ok()) return false;
    // Read under the lock and not taken from the caller, so rows written since the caller's last
    // load are kept.
    Log l = load();
    if (l.state == Log::State::Unreadable) {
        if (err) *err = l.error;
        return false;
    }
    Record added = rec;
    std::string row = rowOf(added);
    // Takes off the closing \r\n, since raw holds a line without its ending and serialize adds it
    // back.
    added.raw = row.substr(0, row.size() - 2);
    auto at = std::find_if(l.records.begin(), l.records.end(),
                           [&](const Record& x) { return !earlier.empty() && x.raw == earlier; });
    if (at != l.records.end())
        *at = added;
    else
        l.records.push_back(added);
    plat::FileError e;
    if (!r.files().replaceFile(kFile, serialize(l), &e)) {
        r.trace().log("File error: " + e.message);
        if (err) *err = e.message;
        return false;
    }
    if (written) *written = added.raw;
    return true;
}

// An unreadable file counts as something to export, so that exportBesideDiary gets the chance to
// tell the user about it.
bool hasExport() {
    const Log l = load();
    return l.state == Log::State::Unreadable || l.records.size() > l.damaged();
}

std::string exportBesideDiary() {
    const Log l = load();
    if (l.state == Log::State::Unreadable) return "Файл практики сейчас не читается, он не сохранён.";
    // True for an empty or absent log and for one with damaged rows only: exportText would give
    // nothing but the headings.
    if (l.records.size() == l.damaged()) return "";
    std::string where, err;
    if (!plat::rt().exportFile(kExportFile, "text/csv", exportText(l), &where, &err))
        return "Не удалось сохранить файл практики.";
    return where.empty() ? std::string("Практика: файл ") + kExportFile + " готов."
                         : "Практика сохранена:\n" + where;
}

void tellNotSaved(const std::string& err) {
    plat::rt().system().alert(
        "Не сохранено",
        "Не удалось записать файл практики, поэтому последний ответ не сохранён. Всё, что было "
        "сохранено раньше, на месте.",
        {"Понятно"}, nullptr);
}

// ---- the step being planned ---------------------------------------------------------------------

namespace {

// Stores the plan as an ordinary step row under the log's headings. `where` takes the plan column
// and `minutes` the planned column, which a step row in the log leaves empty. With no plan the
// text is empty.
std::string draftText() {
    if (!stepDraft) return "";
    Record r;
    r.kind = Record::Kind::Step;
    r.step = stepDraft->step;
    r.step.plan = stepDraft->where;
    std::vector<std::string> f = fieldsOf(r);
    f[cPlanned] = num(stepDraft->minutes);
    return csv::row(columns()) + csv::row(f);
}

// The inverse of draftText. Exactly one readable step row is accepted; two rows, or a row of
// another kind, give nullopt, and storedDraft then treats the file as damaged.
std::optional<StepPlan> planOf(std::string_view text) {
    auto isStep = [](const std::vector<std::string>& f) {
        auto r = recordOf(f);
        return r && r->kind == Record::Kind::Step;
    };
    const std::vector<csv::Line> lines = csv::read(text, columns(), isStep);
    if (lines.size() != 1 || !lines[0].fields) return std::nullopt;
    StepPlan p;
    p.step = recordOf(*lines[0].fields)->step;
    p.where = p.step.plan;
    p.step.plan.clear();
    // The dereference holds because recordOf has already read this field with the same limit of
    // 3600; a blank gives -1.
    p.minutes = *number((*lines[0].fields)[cPlanned], 3600);
    return p;
}

}  // namespace

// Reads the draft file and records in draftFile whether keepDraft may write over it. It does not
// set stepDraft: the plan is handed to the caller.
StoredDraft storedDraft() {
    auto& r = plat::rt();
    StoredDraft out;
    draftFile = DraftFile{};
    draftFile.read = true;
    plat::FileError e;
    auto data = r.files().readFile(kDraftFile, &e, kMaxBytes);
    if (!data) {
        if (e.missing()) {
            // Counts an absent file as already holding "", so keepDraft does not create one while
            // there is no plan to keep.
            draftFile.kept = "";
            return out;
        }
        r.trace().log("File error: " + e.message);
        draftFile.blocked = true;
        out.state = StoredDraft::State::Unreadable;
        return out;
    }
    if (data->empty()) {
        draftFile.kept = "";
        return out;
    }
    if ((out.plan = planOf(*data))) {
        draftFile.kept = *data;
        out.state = StoredDraft::State::Kept;
        return out;
    }
    // What could not be read is set aside word for word before a new plan takes the file.
    r.trace().log(std::string(kDraftFile) + ": damaged; its text is kept in " + kDamagedDraftFile);
    if (!r.files().replaceFile(kDamagedDraftFile, *data, &e)) {
        r.trace().log("File error: " + e.message);
        draftFile.blocked = true;
        out.state = StoredDraft::State::Unreadable;
        return out;
    }
    // `kept` stays empty here, and an empty optional equals no text, so the next keepDraft is sure
    // to write over the damaged draft, now that its copy exists.
    out.state = StoredDraft::State::Damaged;
    return out;
}

// Writes only when the text differs from what the file is known to hold, so it is cheap to call
// often. True also covers having nothing to do, including when storedDraft has not been called;
// false means the plan is not in the file.
bool keepDraft() {
    if (!draftFile.read) return true;
    if (draftFile.blocked) return false;
    const std::string text = draftText();
    if (draftFile.kept == text) return true;
    auto& r = plat::rt();
    plat::FileError e;
    plat::FileLock lock = r.files().lock(kDraftFile, &e);
    if (!lock.ok() || !r.files().replaceFile(kDraftFile, text, &e)) {
        r.trace().log("File error: " + e.message);
        return false;
    }
    // Set only after the write succeeded, so a failed one is tried again on the next call.
    draftFile.kept = text;
    return true;
}

// ---- the ladders -----------------------------------------------------------------------------

bool readyToMoveOn(const std::vector<Trial>& trials) {
    int calm = 0, seen = 0;
    for (size_t k = trials.size(); k-- > 0 && seen < 2;) {
        if (trials[k].anxiety < 0) continue;  // left unanswered: says nothing either way
        ++seen;
        calm += trials[k].anxiety <= 3 ? 1 : 0;
    }
    return seen == 2 && calm == 2;
}

// Works in two stages. Until each available exercise has a trial, `next` is the first untried one
// and the lists stay empty. After that the exercises are divided by how like an attack the first
// trial felt, sorted from mild to frightening, and `next` is the first one not yet calm. Both
// vectors are indexed like exercises().
SensationLadder sensationLadder(const std::vector<bool>& available, const std::vector<std::vector<Trial>>& trials) {
    SensationLadder l;
    const size_t n = std::min(available.size(), trials.size());
    bool any = false;
    l.firstRoundDone = true;
    for (size_t k = 0; k < n; ++k) {
        if (!available[k]) continue;
        any = true;
        if (trials[k].empty()) {
            l.firstRoundDone = false;
            if (l.next < 0) l.next = int(k);  // the first round goes in the table's order
        }
    }
    // With no exercise available the loop finds nothing untried, so `any` is what stops that from
    // passing as a finished round.
    l.firstRoundDone = l.firstRoundDone && any;
    if (!l.firstRoundDone) return l;
    for (size_t k = 0; k < n; ++k) {
        // front() is valid because the finished round means each available exercise has a trial. A
        // blank likeness, -1, is below 3 and goes to `unlike`.
        if (!available[k]) continue;
        (trials[k].front().likeAttack >= 3 ? l.steps : l.unlike).push_back(int(k));
    }
    // The first trial tells how frightening an exercise is; equal ones by how like an attack it
    // felt, then in the table's order.
    std::stable_sort(l.steps.begin(), l.steps.end(), [&](int a, int b) {
        const Trial &x = trials[size_t(a)].front(), &y = trials[size_t(b)].front();
        return x.anxiety != y.anxiety ? x.anxiety < y.anxiety : x.likeAttack < y.likeAttack;
    });
    for (int k : l.steps)
        if (!readyToMoveOn(trials[size_t(k)])) {
            l.next = k;
            break;
        }
    return l;
}

// Pushes one entry to both vectors for each exercise, available or not, so the indexes in the
// result are places in exercises().
SensationLadder sensationLadder(const Log& log) {
    std::vector<bool> available;
    std::vector<std::vector<Trial>> trials;
    for (size_t k = 0; k < exercises().size(); ++k) {
        available.push_back(log.available(int(k)));
        trials.push_back(log.trials(int(k)));
    }
    return sensationLadder(available, trials);
}

// Two steps that ended with fear at 3 or lower are enough, whenever they took place: ends of 2, 7
// and 3 count as done, unlike in readyToMoveOn, where only the latest two matter. A blank end is
// -1 and does not count.
bool stepDone(const std::vector<Step>& steps) {
    return std::count_if(steps.begin(), steps.end(),
                         [](const Step& s) { return s.fearEnd >= 0 && s.fearEnd <= 3; }) >= 2;
}

SituationLadder situationLadder(const Log& log) {
    SituationLadder l;
    l.steps = log.situations();
    // The easiest situation comes first, and equal ratings keep the order in which they were
    // added. One without a rating is -1 and leads the list.
    std::stable_sort(l.steps.begin(), l.steps.end(),
                     [](const Situation& a, const Situation& b) { return a.rating < b.rating; });
    // done[k] belongs to steps[k], so this has to run after the sort.
    for (auto& s : l.steps) {
        l.done.push_back(stepDone(log.steps(s.name)));
        // The size less one is the index of the situation just added; the test of `next` keeps the
        // first unfinished one, even if a harder one is already done.
        if (l.next < 0 && !l.done.back()) l.next = int(l.done.size()) - 1;
    }
    return l;
}

const std::vector<std::string>& situationChoices() {
    static const std::vector<std::string> all = {"в метро",   "в транспорте",   "в магазине",    "в толпе",
                                                 "в очереди", "одна/один дома", "далеко от дома"};
    return all;
}

const std::vector<std::string>& safetyBehaviours() {
    static const std::vector<std::string> all = {"бутылка воды", "таблетка в кармане", "провожатый",
                                                 "телефон в руке"};
    return all;
}

}  // namespace app::practice
