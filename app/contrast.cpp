// «Высокий контраст»: the settings row that makes every text stand out from what lies under it
// (see plat::makeLegible); the system's own wish for more contrast holds either way.
#include "../platform/runtime.h"
#include "prefs.h"

namespace app {
namespace {

SettingRegistrar row({
    .key = "highContrast",
    .name = "Высокий контраст",
    .about = "Если надписи трудно различить на цветном фоне, текст и кнопки под ним станут темнее "
             "или светлее, чтобы их было легко прочитать. Цвет каждого раздела сохранится.",
    .choices = offOn(),
    .apply = [](const plat::json& v) { plat::rt().setHighContrast(v == true); },
    .note =
        [] {
            return plat::rt().options().highContrast
                       ? std::string("Сейчас высокий контраст уже включён в настройках Вашего устройства.")
                       : std::string();
        },
    .order = 20,
});

}  // namespace
}  // namespace app
