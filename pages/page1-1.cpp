// Section 01's article "Определение ПА".
#include "article.h"

namespace app {
namespace {

ScreenRegistrar reg(articleScreen("page1-1", "Определение ПА", "Паническая атака"));

}  // namespace
}  // namespace app
