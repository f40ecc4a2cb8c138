// Line breaking done here rather than by the font library, so that centred lines never keep
// a trailing blank and a block's height is exact and the same with and without a window.
#pragma once
#include <string>

#include "backend.h"
#include "display.h"

namespace plat {

// The fonts texts are measured with; the runtime installs its own (null: none, every text
// measures nothing).
void setFontSource(FontBackend* f);
TextLayout layoutText(const std::string& text, const std::string& font, float size, float wrapWidth);

}  // namespace plat
