// Preparing the screens one tap away while the current one is idle.
#pragma once
#include <string>
#include <vector>

namespace app {

struct TextStyle {
    std::string font;
    float size = 0;
    std::string letters;  // the ones drawn in it; empty: preparedLetters()
};
// A long text as a screen lays it out: measuring its words and lines is most of what a first
// build costs, and the font backend keeps what it measured.
struct TextBlock {
    std::string text, font;
    float size = 0, wrapWidth = 0;
};
// What a screen's first frames draw and load, at the device's current sizes.
struct ScreenNeeds {
    std::vector<std::string> pictures;
    std::vector<std::string> sounds;   // the ones it loads whole
    std::vector<std::string> streams;  // opened as it is built, or on its first tap
    std::vector<TextStyle> texts;
    std::vector<TextBlock> blocks;
};
ScreenNeeds needsOf(const std::string& id);
// The screens one tap on `id` can open: its children, a few others, its parent last.
std::vector<std::string> leadsTo(const std::string& id);
// The letters rasterised ahead for each text style.
const std::string& preparedLetters();
// Queues `id`'s own needs, or those of every screen it leads to, on the runtime's idle queue.
void queueNeeds(const std::string& id);
void prepareNeighbours(const std::string& id);

}  // namespace app
