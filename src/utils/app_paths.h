#pragma once

#include <QString>

// The per-user folders the app writes to. Production resolves them through
// QStandardPaths; tests point all of them at one temporary folder.
namespace AppPaths {

QString appSupportDir();   // preferences, tokens, extra accounts, images; private
QString documentsDir();    // the user's documents folder, left as it is
QString zarvoDocumentsDir(); // documentsDir() + "/Zarvo": "files", "learning" live below it; private
QString tempDir();

// Creates the folder (with missing parents) and makes it the user's alone
// (0700), also when an earlier run created it open. False when it cannot be
// created.
bool ensurePrivateDir(const QString &path);

// Tests only: every folder above becomes a sub-folder of root; empty restores.
void setRootForTests(const QString &root);

} // namespace AppPaths
