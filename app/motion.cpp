// «Меньше движения»: the settings row that makes screens cut instead of cross-fading and keeps
// the screens' own motion still or to a fade (see Runtime::lessMotion).
#include "../platform/runtime.h"
#include "prefs.h"

namespace app {
namespace {

SettingRegistrar row({
    .key = "lessMotion",
    .name = "Меньше движения",
    .about = "Если движение на экране вызывает головокружение или тревогу, экраны будут сменяться "
             "без плавных переходов, кнопки перестанут пульсировать, а лёгкие в дыхательных "
             "упражнениях будут показывать вдох и выдох цветом, а не ростом.",
    .choices = offOn(),
    .apply = [](const plat::json& v) { plat::rt().setLessMotion(v == true); },
    .note =
        [] {
            return plat::rt().options().reducedMotion
                       ? std::string("Сейчас меньше движения уже включено в настройках Вашего устройства.")
                       : std::string();
        },
    .order = 10,
});

}  // namespace
}  // namespace app
