/*
 * Turns the path macros set at compile time into strings for tests.
 */
#include "test_paths.h"

namespace TestPaths {

QString fixtures() { return QStringLiteral(ZARVO_TEST_FIXTURES); }
QString fakes() { return QStringLiteral(ZARVO_TEST_FAKES); }
QString binaryDir() { return QStringLiteral(ZARVO_BINARY_DIR); }

} // namespace TestPaths
