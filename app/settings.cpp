// The app's fixed outside addresses. The maker's domain stands for the real one until the
// site is live; every address is https.
#include "app.h"

namespace app::settings {
const char* const appPageUrl = "https://bxq.example/rovnodukh-lite";
const char* const appStoreUrl = "https://apps.apple.com/app/id0000000000";
const char* const googlePlayUrl = "https://play.google.com/store/apps/details?id=com.bxq.rovnodukh";
const char* const psychologistUrl = "https://psy-pomosh.example";
const char* const psychologistDomain = "psy-pomosh.example";
const char* const makerUrl = "https://bxq.example";
const char* const makerDomain = "bxq.example";
const char* const foundationUrl = "https://fond-zdorovya.example";
const char* const foundationDomain = "fond-zdorovya.example";
const char* const privacyUrl = "https://bxq.example/privacypolicy";
const char* const diaryTemplateUrl = "https://docs.google.com/spreadsheets/d/rovnodukh-diary-template/copy";
}  // namespace app::settings
