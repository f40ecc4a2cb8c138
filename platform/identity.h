// The app's identity on a desktop, in one place: the id names its window class, its documents
// folder, its desktop entry, icon and metadata, and its package; the build reads both lines
// from here for the files it installs.
#pragma once

#define ROVNODUKH_APP_ID "com.bxq.rovnodukhlite"
#define ROVNODUKH_VERSION "1.2.0"
