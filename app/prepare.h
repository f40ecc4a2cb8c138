// Preparing the screens one tap away while the current one is idle.
#pragma once
#include <string>

#include "screen.h"

namespace app {

// The letters rasterised ahead for each text style.
const std::string& preparedLetters();
// What a style of a screen prepares: its own letters, or the usual ones with those of the long
// texts the screen lays out in it.
std::string lettersToPrepare(const ScreenNeeds& n, const TextStyle& t);
// `b` as blocks of whole paragraphs, each at most `maxBytes` long unless one paragraph is: a
// block lays each paragraph out on its own, so the pieces measure just what `b` does.
std::vector<TextBlock> piecesOf(const TextBlock& b, size_t maxBytes);
// Queues `id`'s own needs, or those of every screen it leads to, on the runtime's idle queue.
// `claim`: its pictures kept now stay kept for the current screen at once (within the budget).
void queueNeeds(const std::string& id, bool claim = false);
void prepareNeighbours(const std::string& id);

}  // namespace app
