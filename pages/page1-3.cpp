// Section 01's article "Типичные страхи".
#include "article.h"

namespace app {
namespace {

ScreenRegistrar reg(articleScreen("page1-3", "Типичные страхи", "Типичные страхи"));

}  // namespace
}  // namespace app
