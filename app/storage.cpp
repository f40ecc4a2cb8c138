// What the app says when the machine could not keep what it had written: in the browser the
// documents go to its own storage after the app's files layer has written them, and that
// storage may be full, refuse, or be missing altogether (some private windows).
#include <algorithm>
#include <cerrno>

#include "app.h"
#include "diary.h"
#include "platform/files.h"
#include "platform/services.h"
#include "practice.h"

namespace app {

void tellStorageProblem(const std::string& kind, const std::vector<std::string>& files, int code) {
    auto& r = plat::rt();
    if (kind == "none") {
        r.system().alert(
            "Данные не сохраняются",
            "Этот браузер не даёт приложению хранить данные на устройстве (так бывает в приватном окне). "
            "Карточки и записи дневника останутся, только пока открыта эта страница.",
            {"Понятно"}, nullptr);
        return;
    }
    // Another tab of the app kept these documents after this one had read them: what this tab
    // changed in them is not written over that, and the other tab's copy is shown here now. A
    // draft is left unsaid: its editor still holds it and writes it again at its next change.
    if (kind == "elsewhere") {
        if (std::all_of(files.begin(), files.end(),
                        [](const std::string& f) { return f == diary::kDraftFile || f == practice::kDraftFile; }))
            return;
        r.system().alert("Изменение не сохранено",
                         "Эти данные только что изменили в другой вкладке приложения. Чтобы ничего не затереть, "
                         "здесь теперь то, что сохранила та вкладка, а последнее изменение в этой вкладке не "
                         "сохранено: повторите его, пожалуйста.",
                         {"Понятно"}, nullptr);
        return;
    }
    // "read": every screen that reads a document finds it unreadable and says so itself.
    if (kind != "write") return;
    auto has = [&](const char* f) { return std::find(files.begin(), files.end(), f) != files.end(); };
    const bool full = code == ENOSPC;
    if (has(kCardFile)) {
        bool told = false;
        tellCardFileFailure(false, plat::FileError{plat::FileError::Kind::System, code, "the browser's storage"},
                            told);
    } else if (has(diary::kFile)) {
        r.system().alert(
            "Запись не сохранена",
            full ? "В хранилище браузера не осталось места, поэтому последние изменения дневника не сохранены "
                   "на устройстве. Они видны, пока открыта эта страница."
                 : "Браузер не сохранил дневник на устройстве, поэтому последние изменения дневника видны, "
                   "только пока открыта эта страница.",
            {"Понятно"}, nullptr);
    } else if (has(kSettingsFile)) {
        r.system().alert(
            "Настройка не сохранена",
            full ? "В хранилище браузера не осталось места, поэтому выбор вибрации действует только сейчас."
                 : "Браузер не сохранил выбор вибрации на устройстве, поэтому он действует только сейчас.",
            {"Понятно"}, nullptr);
    }
}

}  // namespace app
