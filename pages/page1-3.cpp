// Section 01's article "Типичные страхи".
#include "../content/content.h"
#include "article.h"

namespace app {
namespace {

void create(plat::Scene& sc) {
    buildArticle(sc.view, "Типичные страхи", "Типичные страхи", content::text("page1-3"));
}

ScreenRegistrar reg("page1-3", [] { return plat::SceneHandlers{create, nullptr, nullptr, nullptr}; });

}  // namespace
}  // namespace app
