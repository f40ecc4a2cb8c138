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
// Lays `text` out at `size` times the text scale.
TextLayout layoutText(const std::string& text, const std::string& font, float size, float wrapWidth);

// The user's text size: every text is laid out and drawn at its size times this (1, 1.25 or
// 1.5); pictures and shapes keep theirs. A change reaches the texts laid out after it, so the
// screen on show is built again (Scenes::rebuildCurrent).
void setTextScale(float scale);
float textScale();
// The size, at most `size` and down to `floor`, at which each word of `text` fits `wrapWidth`
// whole (a label in a box of fixed width: it gives up some of a large text size rather than
// cut a word between its letters).
float sizeForWholeWords(const std::string& text, const std::string& font, float size, float wrapWidth, float floor);

}  // namespace plat
