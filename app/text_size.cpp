// «Размер текста»: the settings row of the text size (the scale itself is plat::setTextScale).
#include <string>

#include "../platform/runtime.h"
#include "../platform/text_layout.h"
#include "prefs.h"

namespace app {
namespace {

// The step the system asks for (the browser's font size).
float systemStep() { return textSizeStep(plat::rt().options().systemTextScale.value_or(1)); }

SettingRegistrar row({
    .key = "textSize",
    .name = "Размер текста",
    .about = "Если текст мелкий и читать его трудно, его можно сделать крупнее на всех экранах. "
             "Строки переносятся по ширине экрана, а то, что не помещается, можно прокрутить.",
    .choices = {{"как в приложении", 1.0}, {"крупный", 1.25}, {"очень крупный", 1.5}},
    .apply =
        [](const plat::json& v) {
            // A scale given at launch beats the value passed in; anything that is not a number,
            // null included, becomes 1.0, as get<float>() would throw on it.
            const auto& o = plat::rt().options();
            plat::setTextScale(o.textScale ? *o.textScale : (v.is_number() ? v.get<float>() : 1.0f));
        },
    .relayout = true,
    .note =
        [] {
            // Tested first: a launch scale overrides the browser's wish too, so the text below
            // would be untrue.
            if (plat::rt().options().textScale)
                return std::string("Сейчас размер текста задан при запуске приложения.");
            // Any stored choice, even 1.0, silences the browser's note; with none stored, a step
            // of 1 needs no explaining.
            if (!setting("textSize").is_null() || systemStep() <= 1) return std::string();
            return std::string("Ваш браузер просит крупный текст, поэтому он уже увеличен.");
        },
    .order = 30,
    .fallback =
        [] {
            // The launch scale is turned into a step here, while apply takes it unchanged, so the
            // two can differ.
            const auto& o = plat::rt().options();
            return plat::json(o.textScale ? textSizeStep(*o.textScale) : systemStep());
        },
});

}  // namespace
}  // namespace app
