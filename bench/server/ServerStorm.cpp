// storm_server: the storm of Storm.h against the data server; exits 1 when the 95th percentile of the
// valid logins is 50 ms or more or the server's peak RSS is 150 MB or more.
//
// usage: storm_server [path/to/dataserver]
#include <cstdio>

#include "Storm.h"

int main(int argc, char** argv) {
    benchserver::StormResult result;
    std::string error;
    if (!benchserver::RunStorm(argc > 1 ? argv[1] : HX_DATASERVER_PATH, result, error)) {
        fprintf(stderr, "storm: %s\n", error.c_str());
        return 2;
    }
    return result.pass() ? 0 : 1;
}
