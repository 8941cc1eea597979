#pragma once

class DevServer;

// A small Python package index in the "simple" form pip reads, served from
// the folder DevServerOptions::pythonPackagesDir (no routes answer without
// one):
//   GET /pypi/simple/<project>/   links to that project's files, each with
//                                 "#sha256=<hex>" as pip checks them
//   GET /pypi/files/<file>        one file of the folder
//   GET /pypi/get-pip.py          the folder's pip installer
// Tests make the wheels and the installer; the stand-in only serves them.
void addPackageRoutes(DevServer &server);
