// Section 01's article "Критерии ПА".
#include "../content/content.h"
#include "article.h"

namespace app {
namespace {

void create(plat::Scene& sc) { buildArticle(sc.view, "Критерии ПА", "Симптомы", content::text("page1-2")); }

ScreenRegistrar reg("page1-2", [] { return plat::SceneHandlers{create, nullptr, nullptr, nullptr}; });

}  // namespace
}  // namespace app
