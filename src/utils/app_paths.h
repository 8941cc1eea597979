#pragma once

#include <QString>

// The per-user folders the app writes to. Production resolves them through
// QStandardPaths; tests point all of them at one temporary folder.
namespace AppPaths {

QString appSupportDir();   // preferences, tokens, extra accounts, images
QString documentsDir();    // "Zarvo/files", "Zarvo/learning" live below it
QString tempDir();

// Tests only: every folder above becomes a sub-folder of root; empty restores.
void setRootForTests(const QString &root);

} // namespace AppPaths
