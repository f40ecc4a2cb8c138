// «План на будущее»: what keeps attacks rare once they have become so, in the user's own words
// (their early warning signs, what helped them most, what to do if attacks come back, whom to
// call), kept in plan.txt as plain text a person can read: a heading line for each part, its
// text under it. The diary's rules: a bounded read, an atomic replace under the file's lock, a
// file that cannot be read never written over, lines it does not know kept as they stood.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "diary.h"

namespace app::plan {

inline const char* const kFile = "plan.txt";
inline const char* const kExportFile = "rovnodukh-plan.txt";
inline constexpr size_t kMaxBytes = 256 << 10;
inline constexpr int kParts = 4;

struct Plan {
    std::array<std::string, kParts> parts;  // early signs, what helps, if attacks come back, whom to call
    std::string other;                      // lines of the file under no heading of ours, kept as they stood
    bool empty() const;
};
// Each part's heading, as the file and the page show it.
const char* title(int part);

Plan parse(const std::string& text);
std::string serialize(const Plan& p);

struct Stored {
    Plan plan;
    enum class State { Absent, Read, Unreadable } state = State::Absent;
    std::string error;
};
Stored load();
// Replaces plan.txt under its lock; refuses when the file there cannot be read. False with the
// system's message in *err (also logged).
bool save(const Plan& p, std::string* err);

// The diary's export takes the plan along as a text file of its own: what to tell the user of
// it (empty when there is no plan to export).
std::string exportBesideDiary();

// Tap-to-choose answers of a part. What helps comes from the user's own diary (what they did,
// the thoughts that replaced the frightening ones, most used first) and saved cards.
std::vector<std::string> choices(int part, const diary::Book& diary, const std::vector<int>& savedCards);

}  // namespace app::plan
