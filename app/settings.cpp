// The app's outside addresses: the project's own pages (site/ in the checkout, installed beside
// the assets, copied into the web build). A build for a deployed site sets ROVNODUKH_SITE_URL,
// and every address becomes that prefix and the page's name.
#include <filesystem>
#include <string>

#include "../platform/assets.h"
#include "../platform/services.h"
#include "app.h"

#ifndef ROVNODUKH_SITE_URL
#define ROVNODUKH_SITE_URL ""
#endif

namespace app::settings {
namespace fs = std::filesystem;

namespace {

// A local file as a browser opens it: file:// and the absolute path, percent-encoded.
std::string fileUrl(const std::string& path) { return "file://" + plat::urlEncode(path, "/"); }

}  // namespace

std::string siteUrl() { return ROVNODUKH_SITE_URL; }

std::string pagesDir() {
    std::error_code ec;
    const fs::path assets = fs::absolute(fs::path(plat::rt().assets().path("fonts")), ec).parent_path();
    return (assets.parent_path() / kSiteFolder).lexically_normal().string();
}

std::string pageUrlIn(const std::string& dir, const std::string& page) {
    const std::string prefix = siteUrl();
    if (!prefix.empty()) return prefix + page;
    const size_t hash = page.find('#');
    const std::string file = page.substr(0, hash), anchor = hash == std::string::npos ? "" : page.substr(hash);
    return fileUrl((fs::path(dir) / file).string()) + anchor;
}

std::string pageUrl(const std::string& page) { return pageUrlIn(pagesDir(), page); }

std::string appPageUrl() { return pageUrl(kAboutPage); }
std::string storeUrl() { return pageUrl(kAboutPage); }
std::string psychologistUrl() { return pageUrl(kHelpPage); }
std::string makerUrl() { return pageUrl(kAboutPage); }
std::string foundationUrl() { return pageUrl(std::string(kAboutPage) + "#podderzhka"); }
std::string privacyUrl() { return pageUrl(kPrivacyPage); }
std::string diaryTemplateUrl() { return pageUrl(kDiaryTemplate); }

}  // namespace app::settings
