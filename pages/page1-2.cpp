// Section 01's article "Критерии ПА".
#include "article.h"

namespace app {
namespace {

ScreenRegistrar reg(articleScreen("page1-2", "Критерии ПА", "Симптомы"));

}  // namespace
}  // namespace app
