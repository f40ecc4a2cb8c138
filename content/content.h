// The app's content texts: the coping-card deck, the game's question bank and the
// longer texts of the reading pages (embedded from content/texts/*.txt at build time).
#pragma once
#include <array>
#include <set>
#include <string>
#include <string_view>

namespace content {

struct CopingCard {
    int number;          // 1..29, also the index of the card's saved flag
    const char* fear;    // "N. ..." 18..84 characters, no final punctuation
    const char* answer;  // "N. ..." 273..334 characters, ends with "."
};

// The deck, in card order: copingCards[k - 1].number == k.
extern const std::array<CopingCard, 29> copingCards;

// The game's 79 questions; question n is panikerQuestions[n - 1].
extern const std::array<const char*, 79> panikerQuestions;
// Question numbers whose calming answer is "Да" / "Нет".
extern const std::set<int> yesHelpful;
extern const std::set<int> noHelpful;

// A text file of content/texts/, by its name without ".txt", byte for byte.
// Unknown names give an empty view.
std::string_view text(std::string_view name);

}  // namespace content
