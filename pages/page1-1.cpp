// Section 01's article "Определение ПА".
#include "../content/content.h"
#include "article.h"

namespace app {
namespace {

void create(plat::Scene& sc) {
    buildArticle(sc.view, "Определение ПА", "Паническая атака", content::text("page1-1"));
}

ScreenRegistrar reg("page1-1", [] { return plat::SceneHandlers{create, nullptr, nullptr, nullptr}; });

}  // namespace
}  // namespace app
