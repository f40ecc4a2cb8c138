// The reading pages' shared layouts: the scrolling article of section 01, and the About
// page's column of text blocks with its two link buttons.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "../app/app.h"

namespace app {

// The objects of one article page, for the page's own wiring and for tests.
struct Article {
    plat::ScrollView* scroller = nullptr;
    Object* marker = nullptr;
    Object* heading = nullptr;
    Object* body = nullptr;
    Group* bar = nullptr;
};

// Builds an article page into `view`: the frame, the light scroller under the bar, the marker
// square, the heading beside it and the body, then section 01's bar with its back button.
Article buildArticle(Group* view, const std::string& title, const std::string& heading, std::string_view body);
// Section 01's article `id` (its body is the content text of the same name), whole: parent,
// handlers and what its first frames need.
Screen articleScreen(const char* id, const char* title, const char* heading);

// The About page's column inside `scroll`: one block per line of `text` and the foundation and
// privacy buttons placed from the end of the text.
struct AboutColumn {
    std::vector<Object*> blocks;
    float textEnd = 0;
    Group* foundation = nullptr;
    Group* privacy = nullptr;
    Group* settings = nullptr;  // opens «Настройки» (page5-2)
};
AboutColumn layoutAboutColumn(plat::ScrollView* scroll, std::string_view text);

}  // namespace app
