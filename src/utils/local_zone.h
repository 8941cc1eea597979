#pragma once

// With TZ unset, the C library looks at /etc/localtime again on every
// local-time conversion (a file-system lookup each time), which makes date
// arithmetic over a thousand cycles several times slower. Naming the file
// once in TZ makes it read the zone once per process; a change of the
// machine's zone is then seen at the next start. Call before anything
// converts a local time; a TZ the user set is left alone.
namespace LocalZone {
void readOncePerProcess();
}
