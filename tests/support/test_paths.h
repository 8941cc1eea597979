#pragma once

#include <QString>

// Where the tests find their data and the programs the build made. The paths
// live in one file of the support library, not in every test's compile flags:
// a path of this clone in each test file would make every other clone miss the
// shared compiler cache.
namespace TestPaths {

QString fixtures(); // tests/fixtures
QString fakes();    // tests/fakes
QString binaryDir(); // the build folder

} // namespace TestPaths
