// The saved-card file (myfile5.txt) and what the app tells the user when it, or the machine's
// storage, fails.
#pragma once
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace plat {
struct FileError;
}  // namespace plat

namespace app {

// ---- globals ---------------------------------------------------------------------------------
// Saved-card flags of the card browser, indexed 1..29 (entry 0 unused).
extern std::array<int, 30> checked;
// "Мои карточки"'s own copy: empty until first read, then indexed 1..29.
extern std::vector<int> parcedData;
inline const char* const kNoCardsNotice = "Сохраненных карточек нет. ";
inline const char* const kCardFile = "myfile5.txt";

// ---- saved-card file -------------------------------------------------------------------------
// Reads myfile5.txt into flags[1..29] (resizing an empty vector). On failure logs
// "File error: <system message>" and keeps the array; a missing file also sets enterTextText01.
bool readCardFlags(std::array<int, 30>& flags, plat::FileError* status = nullptr);
bool readCardFlags(std::vector<int>& flags, plat::FileError* status = nullptr);
// Writes flags[1..29] as 29 digits, replacing the file atomically; on failure logs
// "File error: <system message>" and leaves the file as it was.
bool writeCardFlags(const std::array<int, 30>& flags, plat::FileError* status = nullptr);
bool writeCardFlags(const std::vector<int>& flags, plat::FileError* status = nullptr);
// Sets the given cards' flags (card -> flag) in the file as it is now, under the file's lock, so
// that what another window saved meanwhile stays; `flags` then holds the whole file. False, with
// the file as it was, when it could not be read or written.
bool updateCardFlags(const std::map<int, int>& changes, std::vector<int>& flags, plat::FileError* status = nullptr);
bool updateCardFlags(const std::map<int, int>& changes, std::array<int, 30>& flags,
                     plat::FileError* status = nullptr);
// The 29-digit text of a flag array (values outside 0..9 are written as 0).
std::string cardFlagsText(const std::vector<int>& flags);
// Tells the user in the app's alert that the saved cards could not be read or written, once
// per screen visit (`told` belongs to the visit).
void tellCardFileFailure(bool reading, const plat::FileError& error, bool& told);
// The machine's lasting storage failed after a document was written (see Runtime's
// storageProblem): the user is told in the app's alert.
void tellStorageProblem(const std::string& kind, const std::vector<std::string>& files, int code);
inline const char* const kCardsNotWrittenTitle = "Карточки не сохранены";
inline const char* const kCardsNotReadTitle = "Не удалось открыть карточки";
// What "Мои карточки" lists in place of its cards when the file exists but cannot be read.
inline const char* const kCardsUnreadNotice =
    "Сохранённые карточки не удалось прочитать. Файл с ними не тронут.";
// Set by the card browser while it has answers that are not yet in the file; run when the app
// ends or goes to the background.
extern std::function<void()> pendingCardWrite;

}  // namespace app
