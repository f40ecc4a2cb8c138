// The app's outside addresses: the project's own pages, local or on its deployed site.
#pragma once
#include <string>

namespace app {

// ---- settings: outside addresses -------------------------------------------------------------
// Every way out of the app leads to one of the project's own pages: site/ beside the assets as
// local files, or under ROVNODUKH_SITE_URL when the build names a deployed site.
namespace settings {
inline const char* const kSiteFolder = "site";
inline const char* const kHelpPage = "help.html";        // finding a specialist, emergency numbers
inline const char* const kAboutPage = "about.html";      // the app, its authors, its licence
inline const char* const kPrivacyPage = "privacy.html";  // what the app keeps, and where
inline const char* const kDiaryTemplate = "dnevnik-shablon.csv";
// The build's site prefix ("" for local files).
std::string siteUrl();
// The folder the local pages are read from: site/ beside the assets folder.
std::string pagesDir();
// A page of site/ by file name (with an optional "#anchor"), as the system opens it.
std::string pageUrl(const std::string& page);
// The same for the pages in `dir` (pageUrl's folder is pagesDir()).
std::string pageUrlIn(const std::string& dir, const std::string& page);
std::string appPageUrl();       // shared from the main menu
std::string storeUrl();         // the full edition's store page: the app's page until it exists
std::string psychologistUrl();  // how to find a specialist
std::string makerUrl();         // the project's page
std::string foundationUrl();    // who supported the project
std::string privacyUrl();
std::string diaryTemplateUrl();
// The names the link buttons show: what each opens.
inline const char* const psychologistLabel = "Как найти специалиста";
inline const char* const makerLabel = "О проекте и авторах";
inline const char* const foundationLabel = "Кто поддержал проект";
}  // namespace settings

}  // namespace app
